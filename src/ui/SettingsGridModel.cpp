#include "ui/SettingsGridModel.h"

#include "support/Error.h"
#include "support/Text.h"

#include "ui/SettingsGridColumns.h"
#include "workbench/CollatedRanks.h"
#include "workbench/SettingText.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>
#include <numeric>

namespace tamrik {

static_assert(sizeof(quintptr) == 8, "group ids pack a level and an index into a 64-bit internal id");

namespace {

QColor rowBackground(const SettingsRow& row) {
    // Removal wins over changed: it is tested second.
    QColor colour;
    if (row.Endret) colour = QColor::fromRgb(QRgb(kChangedRgb));
    if (row.handlingCode() == HandlingFjern) colour = QColor::fromRgb(QRgb(kRemovalRgb));
    return colour;
}

}  // namespace

SettingsGridModel::SettingsGridModel(SettingsTable& table, QObject* parent)
    : QAbstractItemModel(parent), table_(table), locale_() {
    grouping_ = RowArrangement::standardGrouping();
    connect(&table_, &SettingsTable::reset, this, &SettingsGridModel::onTableReset);
    connect(&table_, &SettingsTable::rowChanged, this, &SettingsGridModel::onRowChanged);
    rebuild();
}

SettingsGridModel::~SettingsGridModel() = default;

void SettingsGridModel::setCollationLocale(const QLocale& locale) {
    refresh([&] { locale_ = locale; });
}

int SettingsGridModel::columnOf(SettingsField field) {
    const auto& columns = settingsGridColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == field) return int(i) + 1;
    return -1;
}

std::optional<SettingsField> SettingsGridModel::fieldOf(int column) {
    const auto& columns = settingsGridColumns();
    if (column < 1 || column > int(columns.size())) return std::nullopt;
    return columns[size_t(column - 1)].field;
}

// --- grouping, sorting, filter ------------------------------------------------

QList<SettingsField> SettingsGridModel::grouping() const {
    QList<SettingsField> fields;
    for (const SortKey& k : grouping_) fields << k.field;
    return fields;
}

void SettingsGridModel::setGrouping(const QList<SortKey>& keys) {
    QList<SortKey> unique;
    for (const SortKey& k : keys)
        if (std::none_of(unique.begin(), unique.end(), [&](const SortKey& u) { return u.field == k.field; }))
            unique << k;
    if (unique == grouping_) return;
    refresh([&] { grouping_ = unique; });
    emit groupingChanged();
}

void SettingsGridModel::groupBy(SettingsField field, int position) {
    QList<SortKey> keys = grouping_;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].field == field) {
            order = keys[i].order;
            keys.removeAt(i);
            break;
        }
    if (position < 0 || position > keys.size()) position = int(keys.size());
    keys.insert(position, {field, order});
    setGrouping(keys);
}

void SettingsGridModel::ungroup(SettingsField field) {
    QList<SortKey> keys = grouping_;
    keys.removeIf([&](const SortKey& k) { return k.field == field; });
    setGrouping(keys);
}

void SettingsGridModel::setGroupOrder(SettingsField field, Qt::SortOrder order) {
    QList<SortKey> keys = grouping_;
    for (SortKey& k : keys)
        if (k.field == field) k.order = order;
    setGrouping(keys);
}

void SettingsGridModel::clearGrouping() { setGrouping({}); }

void SettingsGridModel::groupByDepartmentTillAndType() { setGrouping(RowArrangement::standardGrouping()); }

void SettingsGridModel::setSortKeys(const QList<SortKey>& keys) {
    if (keys == sortKeys_) return;
    refresh([&] { sortKeys_ = keys; });
    emit sortingChanged();
}

void SettingsGridModel::sortBySectionAndName() { setSortKeys(RowArrangement::bySectionAndName()); }

void SettingsGridModel::sort(int column, Qt::SortOrder order) {
    const auto field = fieldOf(column);
    if (!field) return;
    if (grouping().contains(*field))
        setGroupOrder(*field, order);
    else
        setSortKeys({{*field, order}});
}

void SettingsGridModel::setColumnFilter(SettingsField field, const QSet<QString>& values) {
    refresh([&] { filters_.insert(field, values); });
    emit columnFilterChanged();
}

void SettingsGridModel::clearColumnFilter(SettingsField field) {
    if (!filters_.contains(field)) return;
    refresh([&] { filters_.remove(field); });
    emit columnFilterChanged();
}

void SettingsGridModel::clearColumnFilters() {
    if (filters_.isEmpty()) return;
    refresh([&] { filters_.clear(); });
    emit columnFilterChanged();
}

std::optional<QSet<QString>> SettingsGridModel::columnFilter(SettingsField field) const {
    const auto it = filters_.constFind(field);
    if (it == filters_.cend()) return std::nullopt;
    return *it;
}

RowArrangement SettingsGridModel::rowOrder() const { return {grouping_, sortKeys_, filters_, locale_}; }

bool SettingsGridModel::passesColumnFilter(const SettingsRow& row,
                                           std::optional<SettingsField> except) const {
    return rowOrder().passesColumnFilter(row, except);
}

QStringList SettingsGridModel::filterValues(SettingsField field) const {
    QSet<QString> seen;
    std::vector<QString> values;
    const QString* last = nullptr;
    QString lastText;
    for (int a = 0; a < table_.count(); ++a) {
        const SettingsRow& row = table_.rowAt(a);
        if (!passesColumnFilter(row, field)) continue;
        const QString text = displayText(row, field);
        if (last != nullptr && *last == text) continue;
        lastText = text;
        last = &lastText;
        if (!seen.contains(text)) {
            seen.insert(text);
            values.push_back(text);
        }
    }
    const std::vector<int> rank = collatedRanks(values, gridCollator(locale_), true);
    QStringList sorted;
    sorted.resize(qsizetype(values.size()));
    for (size_t i = 0; i < values.size(); ++i) sorted[rank[i]] = values[i];
    return sorted;
}

// --- building the order -------------------------------------------------------

SettingsGridModel::Ordering SettingsGridModel::orderTable() const { return rowOrder().order(table_); }

std::vector<int> SettingsGridModel::tableOrder() const {
    const Ordering ordering = orderTable();
    std::vector<int> recIds;
    recIds.reserve(ordering.rows.size());
    for (int a : ordering.rows) recIds.push_back(table_.rowAt(a).RecId);
    return recIds;
}

std::vector<int> SettingsGridModel::fileOrder() const {
    RowArrangement order = rowOrder();
    order.sortKeys = RowArrangement::bySectionAndName();
    return order.recIds(table_);
}

void SettingsGridModel::rebuild() {
    const int n = table_.isOpen() ? table_.count() : 0;
    Ordering ordering = orderTable();
    std::vector<int>& rows = ordering.rows;
    const std::vector<std::vector<int>>& groupRanks = ordering.groupRanks;

    order_ = std::move(rows);
    orderRecIds_.resize(order_.size());
    positionOf_.assign(size_t(n), -1);
    for (size_t p = 0; p < order_.size(); ++p) {
        positionOf_[size_t(order_[p])] = int(p);
        orderRecIds_[p] = table_.rowAt(order_[p]).RecId;
    }
    // Only a table with such rows pays for a second look at every row.
    readBefore_.clear();
    if (table_.rowsInRepeatedSections() > 0) {
        readBefore_.resize(order_.size() + 1);
        readBefore_[0] = 0;
        for (size_t p = 0; p < order_.size(); ++p)
            readBefore_[p + 1] = readBefore_[p] + (table_.rowAt(order_[p]).inRepeatedSection ? 0 : 1);
    }

    levels_.assign(size_t(levelCount()), {});
    for (size_t p = 0; p < order_.size(); ++p) {
        const int a = order_[p];
        bool opens = p == 0;
        for (int level = 0; level < levelCount(); ++level) {
            const std::vector<int>& rank = groupRanks[size_t(level)];
            if (!opens && rank[size_t(a)] != rank[size_t(order_[p - 1])]) opens = true;
            if (!opens) continue;
            std::vector<Group>& groups = levels_[size_t(level)];
            if (!groups.empty()) groups.back().end = int(p);
            Group g;
            g.begin = int(p);
            if (level == 0) {
                g.rowInParent = int(groups.size());
            } else {
                std::vector<Group>& above = levels_[size_t(level - 1)];
                Group& parent = above.back();
                if (parent.childCount == 0) parent.childBegin = int(groups.size());
                g.parent = int(above.size()) - 1;
                g.rowInParent = parent.childCount++;
            }
            groups.push_back(g);
        }
    }
    for (std::vector<Group>& groups : levels_)
        if (!groups.empty()) groups.back().end = int(order_.size());
}

bool SettingsGridModel::orderDependsOnValues() const {
    // Editing in place changes only these; the other fields never change
    // on a posted row without a reset of the table.
    auto changeable = [](SettingsField f) {
        return f == SettingsField::GammelVerdi || f == SettingsField::NyVerdi ||
               f == SettingsField::Handling || f == SettingsField::Endret;
    };
    for (const SortKey& k : grouping_)
        if (changeable(k.field)) return true;
    for (const SortKey& k : sortKeys_)
        if (changeable(k.field)) return true;
    for (auto it = filters_.cbegin(); it != filters_.cend(); ++it)
        if (changeable(it.key())) return true;
    return false;
}

QString SettingsGridModel::groupPathKey(int level, int group) const {
    QString key;
    for (int l = level; l >= 0; --l) {
        const Group& g = levels_[size_t(l)][size_t(group)];
        const SettingsRow* row = rowAtPosition(g.begin);
        const SettingsField field = grouping_[l].field;
        key.prepend(QString::number(int(field)) + QLatin1Char(':') +
                    (row ? displayText(*row, field) : QString()) + QChar(0x1f));
        group = g.parent;
    }
    return key;
}

void SettingsGridModel::onTableReset() { refresh(); }

void SettingsGridModel::onRowChanged(int recId) {
    if (orderDependsOnValues()) {
        refresh();
        return;
    }
    const QModelIndex first = indexOfRecId(recId, 0);
    if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

void SettingsGridModel::refresh(const std::function<void()>& change) {
    // One layout change: persistent indexes (expanded groups, selection,
    // focus) are carried over to the same rows and groups where they remain.
    // Rows move, columns never do: announced as a vertical sort, the
    // selection keeps one persistent index per selected row, not per cell.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    struct Identity {
        int recId = 0;
        QString groupPath;
        int column = 0;
    };
    std::vector<Identity> identities;
    identities.reserve(size_t(before.size()));
    int deepestGroup = -1;  // the deepest level of a group held
    for (const QModelIndex& idx : before) {
        Identity id;
        id.column = idx.column();
        if (isGroupRow(idx)) {
            const Node node = ownNode(idx);
            id.groupPath = groupPathKey(node.level, node.group);
            deepestGroup = std::max(deepestGroup, node.level);
        } else {
            id.recId = recIdAt(idx);
        }
        identities.push_back(id);
    }

    // Settings change only now: the identities above were read in the old layout.
    if (change) change();
    rebuild();

    // A held group keeps its level if it remains (its path names one value
    // per level): the groups of deeper levels, often most of them, are not
    // looked for.
    QHash<QString, QModelIndex> groupAt;
    for (int level = 0; level <= std::min(deepestGroup, levelCount() - 1); ++level)
        for (int g = 0; g < int(levels_[size_t(level)].size()); ++g) {
            const Group& grp = levels_[size_t(level)][size_t(g)];
            const quintptr parentId = level == 0 ? 0 : nodeId(level - 1, grp.parent);
            groupAt.insert(groupPathKey(level, g), createIndex(grp.rowInParent, 0, parentId));
        }
    QModelIndexList after;
    after.reserve(before.size());
    for (const Identity& id : identities) {
        if (!id.groupPath.isEmpty()) {
            const QModelIndex g = groupAt.value(id.groupPath);
            after << (g.isValid() ? createIndex(g.row(), id.column, g.internalId()) : QModelIndex());
        } else {
            after << indexOfRecId(id.recId, id.column);
        }
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- rows ---------------------------------------------------------------------

// A group's internal id is its level and index, packed and then spread over
// all 64 bits. Qt files persistent indexes (open groups, the selection) in a
// hash whose bucket is taken from the low bits of row * 16 + column +
// internal id: packed ids that differ only in their high bits, or only by a
// few, would pile into a few buckets, and every refresh and every layout of
// the view would grow with the square of the open groups. Multiplying by an
// odd constant and rotating is a bijection, so the id still decodes.
namespace {

constexpr int kLevelBits = 5;
constexpr quintptr kIdSpread = 0x9E3779B97F4A7C15ull;  // odd: invertible modulo 2^64

constexpr quintptr inverseOf(quintptr odd) {
    quintptr inverse = odd;  // correct in the lowest 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    return inverse;
}
constexpr quintptr kIdGather = inverseOf(kIdSpread);
static_assert(kIdSpread * kIdGather == 1);

constexpr quintptr rotateRight(quintptr x, int bits) { return (x >> bits) | (x << (64 - bits)); }
constexpr quintptr rotateLeft(quintptr x, int bits) { return (x << bits) | (x >> (64 - bits)); }

}  // namespace

quintptr SettingsGridModel::nodeId(int level, int group) {
    const quintptr packed = (quintptr(group) << kLevelBits) | quintptr(level + 1);
    return rotateRight(packed * kIdSpread, 32);
}

SettingsGridModel::Node SettingsGridModel::nodeOf(quintptr id) {
    if (id == 0) return {};
    const quintptr packed = rotateLeft(id, 32) * kIdGather;
    return {int(packed & ((quintptr(1) << kLevelBits) - 1)) - 1, int(packed >> kLevelBits)};
}

SettingsGridModel::Node SettingsGridModel::ownNode(const QModelIndex& index) const {
    if (!index.isValid() || levelCount() == 0) return {};
    const Node parent = nodeOf(index.internalId());
    if (parent.level < 0) return {0, index.row()};
    if (parent.level == levelCount() - 1) return {};
    return {parent.level + 1, levels_[size_t(parent.level)][size_t(parent.group)].childBegin + index.row()};
}

int SettingsGridModel::orderPosition(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const Node parent = nodeOf(index.internalId());
    if (parent.level < 0) return levelCount() == 0 ? index.row() : -1;
    if (parent.level != levelCount() - 1) return -1;
    return levels_[size_t(parent.level)][size_t(parent.group)].begin + index.row();
}

const SettingsRow* SettingsGridModel::rowAtPosition(int position) const {
    // By RecId, so that a table changed under a display suspension is never
    // read at a stale position before the refresh comes.
    if (position < 0 || position >= int(orderRecIds_.size())) return nullptr;
    return table_.findByRecId(orderRecIds_[size_t(position)]);
}

bool SettingsGridModel::isGroupRow(const QModelIndex& index) const { return ownNode(index).level >= 0; }

int SettingsGridModel::recIdAt(const QModelIndex& index) const {
    const int position = orderPosition(index);
    return position < 0 ? 0 : orderRecIds_[size_t(position)];
}

int SettingsGridModel::displayPositionOf(int recId) const {
    const int admitted = table_.admittedIndexOf(recId);
    if (admitted < 0 || admitted >= int(positionOf_.size())) return -1;
    const int position = positionOf_[size_t(admitted)];
    return position >= 0 && orderRecIds_[size_t(position)] == recId ? position : -1;
}

QModelIndex SettingsGridModel::indexOfRecId(int recId, int column) const {
    const int position = displayPositionOf(recId);
    if (position < 0) return {};
    if (levelCount() == 0) return createIndex(position, column, quintptr(0));
    const std::vector<Group>& leaves = levels_.back();
    const auto it = std::upper_bound(leaves.begin(), leaves.end(), position,
                                     [](int p, const Group& g) { return p < g.begin; });
    const int g = int(it - leaves.begin()) - 1;
    return createIndex(position - leaves[size_t(g)].begin, column, nodeId(levelCount() - 1, g));
}

std::vector<int> SettingsGridModel::displayOrder() const { return orderRecIds_; }

void SettingsGridModel::setTillNote(TillNote note) { tillNote_ = std::move(note); }

void SettingsGridModel::tillNotesChanged() {
    // Only captions change, no row moves: a change over more than one row
    // repaints a view's whole viewport, nested group rows included.
    const int rows = rowCount();
    if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::DisplayRole});
}

QString SettingsGridModel::groupCaption(SettingsField field, const QString& value, int rows) {
    // One arg(): a value holding "%1" must not be taken for a place.
    return QStringLiteral("%1 : %2 (%3)").arg(columnHeader(field), value, QString::number(rows));
}

QString SettingsGridModel::unreadRowToolTip(const SettingsRow& row) const {
    // Named as the till's first block spells it.
    return QStringLiteral("kassen leser bare den første [%1]")
        .arg(text::trimmed(table_.sectionSpelling(row.till(), row.Seksjon)));
}

QString SettingsGridModel::displayText(const SettingsRow& row, SettingsField field) {
    return settingsFieldText(row, field);
}

// --- QAbstractItemModel ---------------------------------------------------------

QModelIndex SettingsGridModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, quintptr(0));
    const Node node = ownNode(parent);
    return createIndex(row, column, nodeId(node.level, node.group));
}

QModelIndex SettingsGridModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const Node parent = nodeOf(child.internalId());
    if (parent.level < 0) return {};
    const Group& g = levels_[size_t(parent.level)][size_t(parent.group)];
    const quintptr grandParent = parent.level == 0 ? 0 : nodeId(parent.level - 1, g.parent);
    return createIndex(g.rowInParent, 0, grandParent);
}

int SettingsGridModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return levelCount() == 0 ? int(order_.size()) : int(levels_[0].size());
    if (parent.column() != 0) return 0;
    const Node node = ownNode(parent);
    if (node.level < 0) return 0;
    const Group& g = levels_[size_t(node.level)][size_t(node.group)];
    return node.level == levelCount() - 1 ? g.end - g.begin : g.childCount;
}

int SettingsGridModel::columnCount(const QModelIndex&) const { return int(settingsGridColumns().size()) + 1; }

bool SettingsGridModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return rowCount() > 0;
    return parent.column() == 0 && isGroupRow(parent);
}

QVariant SettingsGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node node = ownNode(index);
    if (node.level >= 0) {
        const Group& g = levels_[size_t(node.level)][size_t(node.group)];
        switch (role) {
            case Qt::DisplayRole: {
                const SettingsField field = grouping_[node.level].field;
                const SettingsRow* row = rowAtPosition(g.begin);
                // A setting counts once per till: rows the till never reads are left out.
                const int counted = readBefore_.empty()
                                        ? g.end - g.begin
                                        : readBefore_[size_t(g.end)] - readBefore_[size_t(g.begin)];
                QString caption = groupCaption(field, row ? displayText(*row, field) : QString(), counted);
                if (field == SettingsField::Ik_Kassenummer && row && tillNote_)
                    if (const QString note = tillNote_(*row); !note.isEmpty())
                        caption += QStringLiteral("  —  ") + note;
                return caption;
            }
            case IsGroupRole:
                return true;
            case RecIdRole:
                return 0;
            default:
                return {};
        }
    }
    const SettingsRow* row = rowAtPosition(orderPosition(index));
    if (row == nullptr) return {};
    switch (role) {
        case RecIdRole:
            return row->RecId;
        case IsGroupRole:
            return false;
        case Qt::BackgroundRole: {
            const QColor colour = rowBackground(*row);
            if (index.column() == kGroupColumn || !colour.isValid()) return {};
            return QBrush(colour);
        }
        case Qt::ForegroundRole:
            if (!row->inRepeatedSection) return {};
            return QBrush(QColor::fromRgb(QRgb(kUnreadRowRgb)));
        case Qt::ToolTipRole:
            if (!row->inRepeatedSection) return {};
            return unreadRowToolTip(*row);
        default:
            break;
    }
    const auto field = fieldOf(index.column());
    if (!field) return {};
    if (role == Qt::DisplayRole) return displayText(*row, *field);
    if (role == Qt::EditRole) {
        if (*field == SettingsField::Handling) return row->handlingCode();
        return displayText(*row, *field);
    }
    return {};
}

QVariant SettingsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const auto field = fieldOf(section);
    return field ? columnHeader(*field) : QString();
}

Qt::ItemFlags SettingsGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isGroupRow(index)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const auto field = fieldOf(index.column());
    if (field && settingsGridColumns()[size_t(index.column() - 1)].editable) f |= Qt::ItemIsEditable;
    return f;
}

bool SettingsGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const SettingsField field = *fieldOf(index.column());
    int code = HandlingIngenEndring;
    if (field == SettingsField::Handling) {
        bool isNumber = false;
        code = value.toInt(&isNumber);
        if (!isNumber) code = handlingCode(value.toString());
        if (code < HandlingIngenEndring || code > HandlingFjern) return false;
    }
    const int recId = recIdAt(index);
    if (recId == 0 || !table_.moveTo(recId)) return false;
    // Nothing is thrown through Qt: a refused value is reported and the cell
    // keeps its old one.
    try {
        if (field == SettingsField::NyVerdi && !value.isNull()) {
            // A line break typed or pasted here would write new lines into the file.
            const SettingsRow& row = table_.current();
            requireOneLine(tillInMessages(row.Ik_Avdelingsnummer(), row.Ik_Kassenummer()), row.Seksjon,
                           row.Navn, value.toString());
        }
        // Through the table's own edit and post, so that its rules run: a new
        // value sets the action code, posting works out the changed flag.
        table_.edit();
        try {
            if (field == SettingsField::NyVerdi)
                table_.setNyVerdi(value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
            else
                table_.setHandling(code);
            table_.post();
        } catch (...) {
            table_.cancel();
            throw;
        }
    } catch (const Error& e) {
        emit editRefused(e.message());
        return false;
    }
    return true;
}

}  // namespace tamrik
