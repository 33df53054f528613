#pragma once

#include <QHeaderView>

namespace tamrik {

class OfferedTillsFilter;

// The selection dialog's column headers: a filter button at the right of
// each column, drawn highlighted while that column is filtered.
class OfferedTillsHeader : public QHeaderView {
    Q_OBJECT
public:
    OfferedTillsHeader(const OfferedTillsFilter& filter, QWidget* parent = nullptr);

    // Where a section's filter button is, in header coordinates.
    QRect filterButtonRect(int logicalIndex) const;

signals:
    void filterButtonClicked(int logicalIndex, const QPoint& globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const OfferedTillsFilter& filter_;
};

}  // namespace tamrik
