/*
 * Draws a wheel of fading spokes and turns it with a timer that runs only between the show and
 * hide events.
 */
#include "BusyIndicator.h"

#include <QPainter>

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    mTurn.setInterval(80);
    connect(&mTurn, &QTimer::timeout, this, [this] {
        // Wraps after 12 steps of 80 ms, so a full turn takes about a second.
        mStep = (mStep + 1) % kSpokes;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    QPen pen;
    pen.setWidthF(qMax(1.5, side / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // With mStep 3, spoke 2 gets 11/11 and full opacity, and spoke 3 gets 0 and 0.15; adding
        // kSpokes keeps the remainder from going negative.
        QColor c = base;
        // The newest spoke is darkest; the others fade behind it.
        c.setAlphaF(0.15 + 0.85 * ((kSpokes + i - mStep) % kSpokes) / (kSpokes - 1.0));
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / kSpokes);
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        p.restore();
    }
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    mTurn.start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    mTurn.stop();
}
