#pragma once

#include "workbench/RowArrangement.h"
#include "workbench/SettingsTable.h"

#include <QAbstractItemModel>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tamrik {

// The settings grid's model over the settings table: the admitted rows,
// grouped and sorted, narrowed by the grid's own column filter.
//
// Column 0 carries the group rows (caption "Header : value (count)") and the
// indentation; columns 1.. are the fields of settingsGridColumns(). Group
// rows come first under their parent, each level ordered by its values;
// below the last level the rows follow the sort keys, ties in table order.
// Texts are ordered locale-aware with letter case ignored.
//
// The model follows the table: a reset of the table (one per display
// suspension) rebuilds the order once and is announced as one layout change
// that keeps the view's expanded groups and selected rows; a single posted
// row is announced as a change of that row's cells.
class SettingsGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kGroupColumn = 0;
    enum Role {
        RecIdRole = Qt::UserRole + 1,  // int, 0 on group rows
        IsGroupRole,                   // bool
    };

    using SortKey = OrderKey;

    explicit SettingsGridModel(SettingsTable& table, QObject* parent = nullptr);
    ~SettingsGridModel() override;

    SettingsTable& table() const { return table_; }
    // The collator's locale (the user's by default).
    void setCollationLocale(const QLocale& locale);

    static int columnOf(SettingsField field);
    static std::optional<SettingsField> fieldOf(int column);

    // Grouping: the grouped fields from the outermost level in.
    QList<SettingsField> grouping() const;
    QList<SortKey> groupKeys() const { return grouping_; }
    void setGrouping(const QList<SortKey>& keys);
    void groupBy(SettingsField field, int position = -1);  // -1: innermost
    void ungroup(SettingsField field);
    void setGroupOrder(SettingsField field, Qt::SortOrder order);
    // "Ingen gruppering": one flat list.
    void clearGrouping();
    // "Avd.nr , kassenr, type": the grouping the grid starts with.
    void groupByDepartmentTillAndType();

    // Sorting within the innermost groups.
    QList<SortKey> sortKeys() const { return sortKeys_; }
    void setSortKeys(const QList<SortKey>& keys);
    void clearSorting() { setSortKeys({}); }
    // Every sort but the grouping's goes; then Seksjon and Navn ascending.
    void sortBySectionAndName();
    // A header click: this column alone, in this order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The grid's own column filter: per field, the display texts it lets through.
    void setColumnFilter(SettingsField field, const QSet<QString>& values);
    void clearColumnFilter(SettingsField field);
    void clearColumnFilters();
    bool columnFilterActive() const { return !filters_.isEmpty(); }
    bool hasColumnFilter(SettingsField field) const { return filters_.contains(field); }
    // Whether the column filter lets this row through (every row without one).
    bool columnFilterAdmits(const SettingsRow& row) const {
        return filters_.isEmpty() || passesColumnFilter(row);
    }
    std::optional<QSet<QString>> columnFilter(SettingsField field) const;
    // The values a filter drop-down offers: the display texts found in the
    // rows the other columns' filters let through, in collation order.
    QStringList filterValues(SettingsField field) const;

    // Rows.
    bool isGroupRow(const QModelIndex& index) const;
    int recIdAt(const QModelIndex& index) const;  // 0 for group rows and invalid indexes
    QModelIndex indexOfRecId(int recId, int column = 1) const;
    // RecIds of the shown rows (column filter passed) in display order,
    // rows under collapsed groups included.
    std::vector<int> displayOrder() const;
    // The same order worked out afresh from the table as it stands, also
    // while its display is suspended and the model shows the old rows.
    std::vector<int> tableOrder() const;
    // The same rows sorted by Seksjon and Navn within the grouping, as the
    // update writes a file, without changing the grid's own sort.
    std::vector<int> fileOrder() const;
    int displayedRowCount() const { return int(order_.size()); }
    // The row at a place of the display order (0 .. displayedRowCount()-1).
    const SettingsRow* displayedRow(int position) const { return rowAtPosition(position); }
    // A shown row's position in displayOrder(); -1 when it is not shown.
    int displayPositionOf(int recId) const;
    // How many persistent indexes (open groups, selection, focus) the views
    // hold on this model: each costs time in every refresh.
    int persistentIndexCount() const { return int(persistentIndexList().size()); }
    // A note after the caption of a till's group row ("venter siden ...,
    // tatt i bruk"), from the group's first row; empty for none.
    using TillNote = std::function<QString(const SettingsRow& firstRow)>;
    void setTillNote(TillNote note);
    // The notes changed: the group rows show them again.
    void tillNotesChanged();
    // Group caption of a field and value: "Avd.nr. : 10 (400)".
    static QString groupCaption(SettingsField field, const QString& value, int rows);
    // The text a cell shows for a field of a row.
    static QString displayText(const SettingsRow& row, SettingsField field);
    // "kassen leser bare den første [General]": the tooltip of a greyed row
    // from a repeated section block.
    QString unreadRowToolTip(const SettingsRow& row) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A value typed into a cell was refused (the message says why); the cell
    // keeps its old value.
    void editRefused(const QString& message);
    void groupingChanged();
    void sortingChanged();
    void columnFilterChanged();

private:
    // A group row: its rows are order_[begin, end); its subgroups are
    // levels_[level + 1][childBegin, childBegin + childCount).
    struct Group {
        int begin = 0;
        int end = 0;
        int parent = -1;  // index in the level above
        int rowInParent = 0;
        int childBegin = 0;
        int childCount = 0;
    };
    // A node as identified by a model index's internal id: 0 the root,
    // otherwise a group (level, index).
    struct Node {
        int level = -1;
        int group = -1;
    };
    static quintptr nodeId(int level, int group);
    static Node nodeOf(quintptr id);
    Node ownNode(const QModelIndex& index) const;       // the node an index stands for, when a group
    int orderPosition(const QModelIndex& index) const;  // -1 for groups
    const SettingsRow* rowAtPosition(int position) const;
    int levelCount() const { return int(grouping_.size()); }

    void onTableReset();
    void onRowChanged(int recId);
    // Rebuilds the order as one layout change; change() alters the settings
    // (grouping, sort, filter) between reading the old layout and building the new.
    void refresh(const std::function<void()>& change = {});
    void rebuild();
    // The shared order of the grid and the command line, with this grid's settings.
    RowArrangement rowOrder() const;
    using Ordering = RowArrangement::Result;
    Ordering orderTable() const;
    bool passesColumnFilter(const SettingsRow& row, std::optional<SettingsField> except = std::nullopt) const;
    bool orderDependsOnValues() const;
    QString groupPathKey(int level, int group) const;

    SettingsTable& table_;
    QLocale locale_;
    QList<SortKey> grouping_;
    QList<SortKey> sortKeys_;
    QMap<SettingsField, QSet<QString>> filters_;

    std::vector<int> order_;        // admitted indexes in display order
    std::vector<int> orderRecIds_;  // RecId at each position of order_
    std::vector<int> positionOf_;   // per admitted index: position in order_, -1 when filtered out
    std::vector<int> readBefore_;   // per position of order_ and one past: rows the till reads before it;
                                    // empty when every row is read
    std::vector<std::vector<Group>> levels_;
    TillNote tillNote_;
};

}  // namespace tamrik
