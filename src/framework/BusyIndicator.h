#pragma once

#include <QTimer>
#include <QWidget>

// The spinning wheel that shows work in progress. It turns while it is
// visible and takes no keyboard focus.
class BusyIndicator : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyIndicator)
public:
    explicit BusyIndicator(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {16, 16}; }
    [[nodiscard]] bool isSpinning() const { return mTurn.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int kSpokes = 12;
    QTimer mTurn;
    int mStep = 0;
};
