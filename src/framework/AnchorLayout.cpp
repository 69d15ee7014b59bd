/*
 * Positions items from their designed rectangles whenever the area changes. Each entry keeps its
 * item, rectangle and anchors; setGeometry runs them through place and moves the result to the
 * area's origin. The start is the design each time, not the last position, so repeated resizing
 * adds up no error.
 */
#include "AnchorLayout.h"

#include "ControlSettings.h"

#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QSize designSize, QWidget *parent) : QLayout(parent), mDesignSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout()
{
    // Deletes the layout items, not the widgets they wrap. Items handed out by takeAt are no
    // longer listed and belong to the caller.
    for (const Entry &e : std::as_const(mEntries))
        delete e.item;
}

void AnchorLayout::addAnchoredWidget(QWidget *widget, QRect designed, unsigned anchors)
{
    addChildWidget(widget);
    mEntries.append({new QWidgetItem(widget), designed, anchors});
    invalidate();
}

QRect AnchorLayout::place(QRect designed, unsigned anchors, QSize designSize, QSize areaSize)
{
    // Example: design 400x300, area 500x280, so dw = 100 and dh = -20. A rectangle (10, 250, 380,
    // 30) anchored left, right and bottom becomes (10, 230, 480, 30).
    const int dw = areaSize.width() - designSize.width();
    const int dh = areaSize.height() - designSize.height();
    int x = designed.x();
    int y = designed.y();
    int w = designed.width();
    int h = designed.height();
    if ((anchors & Anchor::Right) && (anchors & Anchor::Left))
        w += dw;
    else if (anchors & Anchor::Right)
        x += dw;
    if ((anchors & Anchor::Bottom) && (anchors & Anchor::Top))
        h += dh;
    else if (anchors & Anchor::Bottom)
        y += dh;
    // A stretched side can shrink below zero in a small area; it is then held at 0.
    return {x, y, qMax(0, w), qMax(0, h)};
}

void AnchorLayout::addItem(QLayoutItem *item)
{
    // Items without a designed place keep their own geometry.
    mEntries.append({item, item->geometry(), Anchor::Left | Anchor::Top});
    invalidate();
}

QLayoutItem *AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < mEntries.size() ? mEntries.at(index).item : nullptr;
}

QLayoutItem *AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= mEntries.size())
        return nullptr;
    return mEntries.takeAt(index).item;
}

void AnchorLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    for (const Entry &e : std::as_const(mEntries)) {
        const QRect target = place(e.designed, e.anchors, mDesignSize, rect.size()).translated(rect.topLeft());
        // Set on the widget itself: the designed size wins over size hints.
        if (QWidget *w = e.item->widget())
            w->setGeometry(target);
        else
            e.item->setGeometry(target);
    }
}
