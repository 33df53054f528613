/*
 * Draws a horizontal header that keeps a kButtonWidth-pixel button at the right edge of each
 * section the subclass's hasFilterButton accepts. paintSection draws such sections itself: the
 * background spans the whole section, the caption and sort arrow are fitted into what remains, and
 * a small triangle is coloured by filterActive. filterButtonRect gives the same area for hit
 * testing. pressFilterButton, called by a subclass from its press handling, turns a left click
 * there into filterButtonClicked. captionWidth adds up the room all three parts need.
 */
#include "ui/FilterButtonHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

namespace tamrik {

namespace {
constexpr int kButtonWidth = 14;
constexpr int kArrowRoom = 20;  // the style's sort arrow and its margins
}  // namespace

FilterButtonHeader::FilterButtonHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

QRect FilterButtonHeader::filterButtonRect(int logicalIndex) const {
    // An empty rect is returned for an index out of range, a section without a button, or a hidden
    // section, so a contains test on it is always false.
    if (logicalIndex < 0 || logicalIndex >= count() || !hasFilterButton(logicalIndex) ||
        isSectionHidden(logicalIndex))
        return {};
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    // The button fills the header's height and ends 2 pixels inside the section's right edge. For
    // example, a section at x 100 and 80 wide gives a button from x 164, 14 wide.
    return QRect(x + w - kButtonWidth - 2, 0, kButtonWidth, height());
}

int FilterButtonHeader::captionWidth(int logicalIndex) const {
    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // The total is the caption's text width, plus both style margins, plus kArrowRoom, plus the
    // button, plus 4 spare pixels. The caption is empty when no model is set.
    return fontMetrics().horizontalAdvance(caption) + margins + kArrowRoom + kButtonWidth + 4;
}

void FilterButtonHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    // Sections without a button are painted entirely by the base class. save and restore keep any
    // painter state it changes from reaching the next section.
    if (!hasFilterButton(logicalIndex)) {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        return;
    }
    // The section's background spans the whole section; the caption and the
    // sort arrow are laid out in what is left of the filter button, so the
    // style's arrow (at the right of the section) never lands on the button.
    QStyleOptionHeader section;
    initStyleOption(&section);
    initStyleOptionForIndex(&section, logicalIndex);
    section.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
    QStyleOptionHeader inner = section;
    // The inner rect drops the button and its 2-pixel gap, the same offsets filterButtonRect uses,
    // so the label and arrow rects are computed inside it.
    inner.rect = rect.adjusted(0, 0, -(kButtonWidth + 2), 0);
    QStyleOptionHeader label = inner;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &inner, this);
    // The caption is elided to the label's width with the view's elide mode, so a long caption
    // ends short of the button instead of running under it.
    label.text = fontMetrics().elidedText(section.text, textElideMode(), label.rect.width());
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    // The arrow is drawn only when initStyleOptionForIndex marked this section as sorted, and its
    // direction is taken again from sortIndicatorOrder.
    if (section.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = inner;
        // Up for ascending, as the group panel's buttons show it.
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                         : QStyleOptionHeader::SortDown;
        arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &inner, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
    painter->restore();

    // rect.right() is x + width − 1, so this left edge equals x + width − kButtonWidth − 2,
    // matching filterButtonRect in painter coordinates.
    const QRect button(rect.right() - kButtonWidth - 1, rect.top(), kButtonWidth, rect.height());
    const QPoint c = button.center();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The triangle uses a fixed colour while the column's filter is active, and the palette's Mid
    // colour otherwise.
    painter->setBrush(filterActive(logicalIndex) ? QColor(0x1f, 0x5f, 0xbf) : palette().color(QPalette::Mid));
    // A downward triangle 8 pixels wide and 5 high is drawn around the button's centre.
    painter->drawPolygon(
        QPolygon({QPoint(c.x() - 4, c.y() - 2), QPoint(c.x() + 4, c.y() - 2), QPoint(c.x(), c.y() + 3)}));
    painter->restore();
}

bool FilterButtonHeader::pressFilterButton(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    // The method returns false for other mouse buttons, for a press outside every section, and for
    // a press on a section but away from its button, so the caller knows the press was not taken.
    if (event->button() != Qt::LeftButton || logical < 0 || !filterButtonRect(logical).contains(pos))
        return false;
    // The reported point is the section's left edge at the header's bottom, in global coordinates,
    // so a popup placed there opens just under the column.
    emit filterButtonClicked(logical, mapToGlobal(QPoint(sectionViewportPosition(logical), height())));
    return true;
}

}  // namespace tamrik
