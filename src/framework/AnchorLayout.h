#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

// Places widgets at their designed rectangles and keeps each anchored edge at
// its designed distance from the same edge of the area when it is resized: a
// widget anchored left and right stretches in width, one anchored only right
// moves with the right edge (likewise top and bottom).
class AnchorLayout : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnchorLayout)
public:
    // designSize: the size of the area the rectangles were designed for.
    explicit AnchorLayout(QSize designSize, QWidget *parent = nullptr);
    ~AnchorLayout() override;

    void addAnchoredWidget(QWidget *widget, QRect designed, unsigned anchors);

    // Where a widget designed at rect with these anchors goes in an area of
    // the given size.
    [[nodiscard]] static QRect place(QRect designed, unsigned anchors, QSize designSize, QSize areaSize);

    void addItem(QLayoutItem *item) override;
    [[nodiscard]] QSize sizeHint() const override { return mDesignSize; }
    [[nodiscard]] QSize minimumSize() const override { return {0, 0}; }
    [[nodiscard]] int count() const override { return static_cast<int>(mEntries.size()); }
    [[nodiscard]] QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry
    {
        QLayoutItem *item;
        QRect designed;
        unsigned anchors;
    };
    QSize mDesignSize;
    QList<Entry> mEntries;
};
