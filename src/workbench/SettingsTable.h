#pragma once

#include "workbench/RowStore.h"
#include "workbench/SettingsRow.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tamrik {

// Decides which rows the table admits while its filter is on.
class RowFilter {
public:
    virtual ~RowFilter() = default;
    virtual bool admits(const SettingsRow& row) const = 0;
    // When only the rows of one till can pass, that till: the table then
    // tests that till's rows alone instead of every row.
    virtual std::optional<TillKey> onlyTill() const { return std::nullopt; }
};

// The settings table (memInnstilling): an in-memory record set of settings
// rows with a current row, append/edit/post, a walk, saved positions, a
// filter and a key search. The rules on append and post run inside its
// operations: a new row starts unchanged, assigning NyVerdi sets Handling to 1,
// posting works out Endret and reports the post. A row's till and setting
// never change once it is in the table; only its new value and action are
// edited.
//
// Observers (the grid) follow it through the signals; while the display is
// suspended none are sent, and one reset follows the last resume.
class SettingsTable : public QObject {
    Q_OBJECT
public:
    enum class State { Browse, Edit };

    explicit SettingsTable(QObject* parent = nullptr);
    ~SettingsTable() override;

    // Opening and emptying. The table starts open and empty.
    void open();
    void close();
    bool isOpen() const { return open_; }
    void empty() {
        close();
        open();
    }

    // Rows the table admits (all rows unless the filter is on), in table order.
    int count() const;
    const SettingsRow& rowAt(int admittedIndex) const;
    int admittedIndexOf(int recId) const;  // -1 when not admitted
    // All rows, hidden or not.
    int totalCount() const { return rows_.size(); }
    // Rows, hidden or not, read from a repeated block of a section.
    int rowsInRepeatedSections() const { return rowsInRepeatedSections_; }
    const SettingsRow* findByRecId(int recId) const;

    // Current row (the edit buffer while editing).
    bool hasCurrent() const;
    const SettingsRow& current() const;
    int currentRecId() const;  // 0 when there is none
    bool moveTo(int recId);    // false when that row is not admitted

    // Walk over the admitted rows.
    void first();
    void next();
    bool eof() const;

    // Editing. appendRow() adds a row at the end of the table order, posted,
    // and makes it current; a NyVerdi counts as assigned (Handling becomes
    // 1). Returns the new row's RecId. edit() edits the current row's new
    // value and action. Moving away posts.
    State state() const { return state_; }
    int appendRow(SettingsRow row);
    void edit();
    void post();
    void cancel();

    void setNyVerdi(std::optional<QString> v);
    void setHandling(std::optional<int> v);

    // Key search over every row, hidden or not: the first row in table order
    // whose Ik_Ku_Id equals kuId and whose four texts equal the given ones,
    // whole and ignoring letter case; the till number trimmed (a padded
    // char(n) column identifies the same till), the rest untrimmed. A found row becomes current
    // (when admitted); the found row's RecId is returned, 0 when none.
    int findKey(int kuId, const QString& kassenummer, const QString& type, const QString& seksjon,
                const QString& navn) const;
    bool locateKey(int kuId, const QString& kassenummer, const QString& type, const QString& seksjon,
                   const QString& navn);

    // Rows of one till, hidden or not, whose type, section and name equal
    // the given ones trimmed and ignoring letter case (RecIds, table order).
    std::vector<int> rowsWithSetting(const TillKey& till, QStringView type, QStringView seksjon,
                                     QStringView navn) const;
    // RecId of the till's first row in table order, hidden or not; 0 when none.
    int firstRowOfTill(const TillKey& till) const;
    // Rows of one till in table order, hidden or not (RecIds).
    std::vector<int> rowsOfTill(const TillKey& till) const;
    // Every row in table order, hidden or not.
    template <class Visit>
    void forEachRow(Visit visit) const {
        for (int i = 0; i < rows_.size(); ++i) visit(rows_[i]);
    }

    // Each till's rows, hidden or not, give way to the rows `rowsOf(i)` gives
    // for tills[i], in the place of its first row (a till without rows gets
    // them at the end). Each till's rows are asked for when their place
    // comes, so the table is never held twice. Every row is numbered anew,
    // so a RecId taken before finds no row; the current row becomes the first.
    using ReplacementRows = std::function<std::vector<SettingsRow>(size_t i)>;
    void replaceRowsOfTills(const std::vector<TillKey>& tills, const ReplacementRows& rowsOf);
    // The till's own spelling of a section: Seksjon of its first row (table
    // order, hidden or not) whose trimmed section equals `seksjon` trimmed,
    // ignoring letter case; `seksjon` itself when it has none.
    QString sectionSpelling(const TillKey& till, const QString& seksjon) const;

    // Filter switch. The rule is owned by the caller and must outlive the
    // table's use of it; admitted rows are worked out when the filter is
    // switched on and when a row is posted.
    void setFilterRule(const RowFilter* rule) { filterRule_ = rule; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // Display suspension: nests; the last resume sends one reset.
    void suspendDisplay();
    void resumeDisplay();
    bool displaySuspended() const { return suspendDepth_ > 0; }

    // Called after every post (the unsent-changes rule hangs here).
    void setAfterPost(std::function<void()> afterPost) { afterPost_ = std::move(afterPost); }

signals:
    // Everything may have changed: rebuild the view.
    void reset();
    // One admitted row's values changed.
    void rowChanged(int recId);
    // The current row moved.
    void currentChanged(int recId);

private:
    // The rules run by the table's own operations.
    void memInnstillingNewRecord(SettingsRow& row) const;
    void memInnstillingNyVerdiChange(SettingsRow& row) const;
    void memInnstillingBeforePost(SettingsRow& row) const;

    void requireOpen() const;
    void requireEditing() const;
    void checkBrowseMode();
    bool passesFilter(const SettingsRow& row) const;
    void rebuildAdmitted();
    int rowIndexOfRecId(int recId) const;
    int admittedRowIndex(int admittedIndex) const;

    static quint64 tillHash(int kuId, const QString& kasse);
    static quint64 nameHash(QStringView type, QStringView seksjon, QStringView navn);
    static quint64 nameHash(const SettingsRow& r) { return nameHash(r.Type(), r.Seksjon, r.Navn); }
    // nameHash(r), remembering the type and section part from the last call.
    quint64 nameHashOfNewRow(const SettingsRow& r);
    struct HashedSection {
        QString type;
        QString seksjon;
        quint64 hash = 0;
        bool set = false;
    } hashedSection_;
    bool keyMatches(const SettingsRow& r, int kuId, const QString& kasse, const QString& type,
                    const QString& seksjon, const QString& navn) const;
    // Stores a posted new row at the end of the table order, indexes it and
    // makes it current (when admitted); returns its row index.
    int insertRow(SettingsRow&& row);
    void indexRow(int rowIndex);
    void clearIndexes();

    void notifyReset();
    void notifyRowChanged(int recId);
    void notifyCurrentChanged();

    bool open_ = true;
    int rowsInRepeatedSections_ = 0;
    // Rows in table order; RecIds increase along it.
    RowStore rows_;
    int nextRecId_ = 1;

    // Admitted rows as indexes into rows_, kept only while the filter is on.
    bool filtered_ = false;
    const RowFilter* filterRule_ = nullptr;
    std::vector<int> admitted_;

    // Current row as an index into the admitted rows; -1 past the end.
    int cursor_ = -1;
    State state_ = State::Browse;
    SettingsRow buffer_;

    // Key index, per till: the till part of the key (Ik_Ku_Id and the folded
    // Ik_Kassenummer) picks a small table, the rest of the key a chain of
    // rows in table order within it. So the first row of a key is found at
    // once, appending to a long chain of repeated keys stays O(1), and
    // loading touches one small, warm table per till.
    struct KeyChain {
        int head = -1;
        int tail = -1;
    };
    using KeyChains = QHash<quint64, KeyChain>;
    QHash<quint64, int> keySlot_;        // till part hash -> slot
    std::vector<KeyChains> keysByTill_;  // per slot
    std::vector<int> nextWithSameKey_;   // per row index; -1 ends a chain
    static void linkKey(KeyChains& chains, std::vector<int>& next, int rowIndex, quint64 hash);

    // Till index for the till filter: row indexes of each till (Ik_Ku_Id,
    // trimmed Ik_Kassenummer) in table order.
    QHash<TillKey, int> tillSlot_;
    std::vector<std::vector<int>> rowsByTill_;

    // Rows of one till come together: remember the last till's slots.
    struct TillSlots {
        int till = -1;
        int keys = -1;
    };
    struct LastTill {
        int kuId = 0;
        QString rawKasse;
        TillSlots slotIndexes;
    } lastTill_;
    TillSlots slotsOf(const SettingsRow& r);
    KeyChains* keyChainsOf(int kuId, const QString& kasse) const;
    const std::vector<int>* tillRows(const TillKey& till) const;

    int suspendDepth_ = 0;
    bool pendingReset_ = false;
    bool pendingCurrent_ = false;
    std::function<void()> afterPost_;
};

// Suspends the table's display for the lifetime of the guard.
class DisplaySuspension {
public:
    explicit DisplaySuspension(SettingsTable& table) : table_(table) { table_.suspendDisplay(); }
    ~DisplaySuspension() { table_.resumeDisplay(); }
    DisplaySuspension(const DisplaySuspension&) = delete;
    DisplaySuspension& operator=(const DisplaySuspension&) = delete;

private:
    SettingsTable& table_;
};

// Saves the current row and returns to it when the guard ends, in every case.
// With no current row there is nothing to save or restore.
class SavedPosition {
public:
    explicit SavedPosition(SettingsTable& table)
        : table_(table), recId_(table.hasCurrent() ? table.currentRecId() : 0) {}
    ~SavedPosition() {
        if (recId_ == 0) return;
        try {
            table_.moveTo(recId_);
        } catch (...) {
            // Returning is best effort: a failure must not hide the one
            // that is already on its way out.
        }
    }
    SavedPosition(const SavedPosition&) = delete;
    SavedPosition& operator=(const SavedPosition&) = delete;

private:
    SettingsTable& table_;
    int recId_;
};

}  // namespace tamrik
