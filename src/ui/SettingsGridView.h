#pragma once

#include "workbench/SettingsRow.h"

#include <QTreeView>
#include <map>
#include <vector>

namespace tamrik {

class SettingsGridHeader;
class SettingsGridModel;
class SettingsTable;

// viewMain: the tree view over the grid model. Hidden and grouped columns
// leave the header row, the shown columns share the width by their design
// widths, group rows span the row, several rows can be selected, and the
// focused row is the table's current row both ways.
//
// The view keeps a persistent index only for what it shows: open groups, the
// selection and the focus. Group rows are drawn across the row rather than
// marked as spanned (one persistent index each), and "*" opens the groups
// under the focused one, not every settings row below it.
class SettingsGridView : public QTreeView {
    Q_OBJECT
public:
    explicit SettingsGridView(SettingsGridModel& model, QWidget* parent = nullptr);

    SettingsGridModel& gridModel() const { return model_; }
    SettingsGridHeader* gridHeader() const { return header_; }

    // Focuses the first settings row in display order (and makes it current).
    void focusFirstRow();
    // Spreads the viewport's width over the shown columns by design width;
    // once a person has set column widths, the columns keep those instead.
    void stretchColumns();
    // The widths a person set by dragging a border (or that were remembered
    // from an earlier run): empty while the columns fill the grid's width.
    const std::map<SettingsField, int>& personWidths() const { return personWidths_; }
    void setPersonWidths(const std::map<SettingsField, int>& widths);
    // The field columns in the order the header shows them; moving them there.
    std::vector<SettingsField> columnOrder() const;
    void setColumnOrder(const std::vector<SettingsField>& order);
    // Per column of the column table: the width its caption and values need.
    std::vector<int> neededWidths() const;
    // Opens a group and every group below it.
    void expandGroupTree(const QModelIndex& group);
    // "Åpne alle grupper"; "Lukk alle grupper" is collapseAll().
    void expandAllGroups();
    // The focus is on a group row: no settings row to act on.
    bool onGroupRow() const;

signals:
    void onGroupRowChanged(bool onGroupRow);
    void deleteKeyPressed();
    void insertKeyPressed();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void applyColumns();
    void drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void followTable(int recId);
    // Around a rearrangement of the rows (a filter, a sort, a grouping, a
    // table reset): the current row stays current, selected, and where it
    // was on the screen (brought into sight when it was not).
    void noteCurrentRowPlace();
    void keepCurrentRowInSight();
    void resizedByPerson(int logicalIndex, int newSize);
    void headerClicked(int logicalIndex);
    void openFilter(int logicalIndex, const QPoint& globalPos);
    int firstShownColumn() const;

    SettingsGridModel& model_;
    SettingsTable& table_;
    SettingsGridHeader* header_;
    bool following_ = false;
    std::map<SettingsField, int> personWidths_;
    int rowsWhenStretched_ = -1;  // the table's rows when a reset last stretched the columns
    int keptRecId_ = 0;           // the current row before the rows were rearranged
    int keptTop_ = -1;            // its place in the viewport then; -1 when it was out of sight
    int hiddenRecId_ = 0;         // the person's row while a filter hides it
};

}  // namespace tamrik
