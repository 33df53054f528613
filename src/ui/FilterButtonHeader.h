#pragma once

#include <QHeaderView>

namespace tamrik {

// Column headers with a filter button at the right of a section (drawn
// highlighted while that column is filtered). The caption and the sort
// arrow are laid out in what is left of the button, so neither is drawn
// under it.
class FilterButtonHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterButtonHeader(QWidget* parent = nullptr);

    // Where a section's filter button is, in header coordinates.
    QRect filterButtonRect(int logicalIndex) const;
    // The width a section needs to show its caption whole beside the sort
    // arrow and the filter button.
    int captionWidth(int logicalIndex) const;

signals:
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);

protected:
    virtual bool hasFilterButton(int logicalIndex) const = 0;
    virtual bool filterActive(int logicalIndex) const = 0;

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // A press on a filter button opens the filter; returns whether it was one.
    bool pressFilterButton(QMouseEvent* event);
};

}  // namespace tamrik
