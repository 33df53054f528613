/*
 * Holds every settings row in memory and serves it like a dataset: the table must be opened, a
 * cursor walks the rows the filter admits, and one row at a time is copied into an edit buffer,
 * changed, and posted back. Appended rows get rising RecIds and are indexed twice: per till, as a
 * list of row positions in table order, and per till hash, as chains of rows sharing a type,
 * section and name hash, linked through nextWithSameKey_ in table order. Key searches, section
 * spelling and till replacement all read those indexes, so every change to rows_ either indexes
 * the new row or rebuilds them all. Display signals can be held back while suspended and are then
 * merged into one reset and one current-row signal.
 */
#include "workbench/SettingsTable.h"

#include "support/Error.h"
#include "support/Text.h"

#include <algorithm>
#include <utility>

namespace tamrik {

SettingsTable::SettingsTable(QObject* parent) : QObject(parent) {}
SettingsTable::~SettingsTable() = default;

// --- opening -------------------------------------------------------------

void SettingsTable::open() {
    // Opening only allows use; rows arrive afterwards through appendRow or replaceRowsOfTills.
    open_ = true;
    notifyReset();
}

// nextRecId_, filtered_ and the filter rule are left as they are, so RecIds after a reopen go on
// from the earlier count.
void SettingsTable::close() {
    rows_.clear();
    rowsInRepeatedSections_ = 0;
    admitted_ = {};
    clearIndexes();
    cursor_ = -1;
    state_ = State::Browse;
    open_ = false;
    notifyReset();
}

void SettingsTable::requireOpen() const {
    if (!open_) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Any state other than Browse counts as editing, so the edit buffer is live.
void SettingsTable::requireEditing() const {
    if (state_ == State::Browse) throw Error(QStringLiteral("Dataset not in edit mode"));
}

// --- admitted rows ---------------------------------------------------------

int SettingsTable::count() const { return filtered_ ? int(admitted_.size()) : int(rows_.size()); }

// Turns a cursor position into a position in rows_; without the filter the two are the same.
int SettingsTable::admittedRowIndex(int admittedIndex) const {
    return filtered_ ? admitted_[size_t(admittedIndex)] : admittedIndex;
}

// Precondition: 0 <= admittedIndex < count(); only asserted, not checked in release builds.
const SettingsRow& SettingsTable::rowAt(int admittedIndex) const {
    Q_ASSERT(admittedIndex >= 0 && admittedIndex < count());
    return rows_[admittedRowIndex(admittedIndex)];
}

// Binary search over rows_, valid only because appendRow and replaceRowsOfTills hand out RecIds in
// rising order; e.g. RecIds 3, 5, 9 and recId 5 narrow low to 1.
int SettingsTable::rowIndexOfRecId(int recId) const {
    // RecIds increase in table order.
    int low = 0, high = rows_.size();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (rows_[mid].RecId < recId)
            low = mid + 1;
        else
            high = mid;
    }
    // -1 when absent, including on an empty table where low stays 0.
    return (low < rows_.size() && rows_[low].RecId == recId) ? low : -1;
}

// admitted_ holds row positions in ascending order (rebuilt in order, appended at the end, erased
// in place), which lower_bound needs; a row the filter rejects gives -1.
int SettingsTable::admittedIndexOf(int recId) const {
    const int rowIndex = rowIndexOfRecId(recId);
    if (rowIndex < 0) return -1;
    if (!filtered_) return rowIndex;
    const auto it = std::lower_bound(admitted_.begin(), admitted_.end(), rowIndex);
    return (it != admitted_.end() && *it == rowIndex) ? int(it - admitted_.begin()) : -1;
}

// Points into rows_; good only until rows are appended or replaced.
const SettingsRow* SettingsTable::findByRecId(int recId) const {
    const int rowIndex = rowIndexOfRecId(recId);
    return rowIndex < 0 ? nullptr : &rows_[rowIndex];
}

// --- current row and walk --------------------------------------------------

bool SettingsTable::hasCurrent() const { return cursor_ >= 0; }

const SettingsRow& SettingsTable::current() const {
    requireOpen();
    // During an edit the unposted buffer is the current row, so readers see edits before post.
    if (state_ != State::Browse) return buffer_;
    if (cursor_ < 0) throw Error(QStringLiteral("Ingen gjeldende rad"));
    return rowAt(cursor_);
}

// 0 means no current row, the same value findKey uses for not found.
int SettingsTable::currentRecId() const { return hasCurrent() ? current().RecId : 0; }

// Any cursor move posts a pending edit first, so leaving a row saves it and can throw like post.
void SettingsTable::checkBrowseMode() {
    if (state_ != State::Browse) post();
}

// Returns false and leaves the cursor alone when the RecId is unknown or filtered out; the signal
// goes out only when the cursor really moves.
bool SettingsTable::moveTo(int recId) {
    requireOpen();
    checkBrowseMode();
    const int index = admittedIndexOf(recId);
    if (index < 0) return false;
    if (index != cursor_) {
        cursor_ = index;
        notifyCurrentChanged();
    }
    return true;
}

void SettingsTable::first() {
    requireOpen();
    checkBrowseMode();
    cursor_ = count() > 0 ? 0 : -1;
    notifyCurrentChanged();
}

// Stepping past the last row sets the cursor to -1, which eof reports; once there, next does
// nothing.
void SettingsTable::next() {
    requireOpen();
    checkBrowseMode();
    if (cursor_ < 0) return;
    cursor_ = cursor_ + 1 < count() ? cursor_ + 1 : -1;
    notifyCurrentChanged();
}

bool SettingsTable::eof() const {
    requireOpen();
    return cursor_ < 0;
}

// --- editing ---------------------------------------------------------------

void SettingsTable::memInnstillingNewRecord(SettingsRow& row) const { row.Endret = false; }

void SettingsTable::memInnstillingNyVerdiChange(SettingsRow& row) const { row.Handling = HandlingEndre; }

// E.g. GammelVerdi "a", NyVerdi "A" gives true; GammelVerdi "" with no NyVerdi compares equal and
// gives false; GammelVerdi "x" with no NyVerdi gives false because no value is held.
void SettingsTable::memInnstillingBeforePost(SettingsRow& row) const {
    // Changed exactly when a new value is held and differs from the current
    // one; compared as stored, nothing trimmed, letter case counts.
    const QString nyVerdi = row.NyVerdi.value_or(QString());
    if (row.GammelVerdi == nyVerdi)
        row.Endret = false;
    else
        row.Endret = row.NyVerdi.has_value();
}

// Runs the same three hooks an edit would, in the same order, but the value-change hook only when
// the row arrives with a new value, so its Handling is not overwritten otherwise.
int SettingsTable::appendRow(SettingsRow row) {
    requireOpen();
    checkBrowseMode();
    // A new row goes straight into the table, not through the edit buffer:
    // a fetch appends hundreds of thousands of rows.
    row.RecId = nextRecId_++;
    // Returns the new RecId; the cursor ends on the new row, or on the last admitted row when the
    // filter rejects it.
    memInnstillingNewRecord(row);
    if (row.NyVerdi) memInnstillingNyVerdiChange(row);
    memInnstillingBeforePost(row);
    const int recId = row.RecId;
    insertRow(std::move(row));
    // Each append sends a reset; suspendDisplay around a bulk fetch turns them into one.
    notifyReset();
    notifyCurrentChanged();
    if (afterPost_) afterPost_();
    return recId;
}

// A second edit while already editing keeps the existing buffer and its changes.
void SettingsTable::edit() {
    requireOpen();
    if (state_ != State::Browse) return;
    if (cursor_ < 0) throw Error(QStringLiteral("Ingen gjeldende rad"));
    buffer_ = rowAt(cursor_);
    state_ = State::Edit;
}

// Drops the buffer without checks and sends no signal; the stored row was never touched.
void SettingsTable::cancel() {
    state_ = State::Browse;
    buffer_ = SettingsRow{};
}

void SettingsTable::setNyVerdi(std::optional<QString> v) {
    requireEditing();
    buffer_.NyVerdi = std::move(v);
    memInnstillingNyVerdiChange(buffer_);
}

// Unlike setNyVerdi, no hook runs here, so Endret is settled only at post.
void SettingsTable::setHandling(std::optional<int> v) {
    requireEditing();
    buffer_.Handling = v;
}

void SettingsTable::post() {
    requireOpen();
    requireEditing();
    memInnstillingBeforePost(buffer_);

    // Only the new value and the action can be edited: the row keeps its
    // place in the key and till indexes.
    const int rowIndex = admittedRowIndex(cursor_);
    SettingsRow& stored = rows_[rowIndex];
    const int recId = stored.RecId;
    // The RecId is restored from the stored row, so the buffer cannot renumber it and break the
    // RecId order the searches need.
    stored = std::move(buffer_);
    stored.RecId = recId;
    // A posted row is tested again and drops out when it no longer passes.
    bool structural = false;
    // E.g. three admitted rows with the cursor on the last: when it fails, two remain and the
    // cursor moves to position 1; with none left it becomes -1.
    if (filtered_ && !passesFilter(stored)) {
        admitted_.erase(admitted_.begin() + cursor_);
        if (cursor_ >= int(admitted_.size())) cursor_ = int(admitted_.size()) - 1;
        structural = true;
    }
    state_ = State::Browse;
    buffer_ = SettingsRow{};

    // Dropping a row shifts every later admitted position, so only a full reset keeps views right.
    if (structural)
        notifyReset();
    else
        notifyRowChanged(rows_[rowIndex].RecId);
    notifyCurrentChanged();
    if (afterPost_) afterPost_();
}

// The caller must have assigned the RecId; the row is indexed at once so key searches see it.
int SettingsTable::insertRow(SettingsRow&& row) {
    const int rowIndex = int(rows_.size());
    if (row.inRepeatedSection) ++rowsInRepeatedSections_;
    rows_.push_back(std::move(row));
    indexRow(rowIndex);
    if (filtered_) {
        if (passesFilter(rows_.back())) {
            admitted_.push_back(rowIndex);
            cursor_ = int(admitted_.size()) - 1;
        } else {
            // A row the filter rejects still lands in rows_ and its indexes; the cursor goes to
            // the last admitted row or -1.
            cursor_ = admitted_.empty() ? -1 : int(admitted_.size()) - 1;
        }
    } else {
        cursor_ = rowIndex;
    }
    return rowIndex;
}

// --- indexes and key search --------------------------------------------------

quint64 SettingsTable::tillHash(int kuId, const QString& kasse) {
    // The till number is trimmed and hashed with kuId as the seed; tills whose hashes meet share a
    // key slot, which keyMatches sorts out.
    return text::foldedHash(text::trimmedView(kasse), quint64(uint(kuId)) * 0x9e3779b97f4a7c15ull);
}

// Type is hashed first, then section, then name; nameHashOfNewRow must build the same value or
// findKey misses new rows.
quint64 SettingsTable::nameHash(QStringView type, QStringView seksjon, QStringView navn) {
    // Trimmed: rows that differ only in blanks around a text share a chain,
    // so a search that ignores those blanks walks one chain too.
    return text::foldedHash(
        text::trimmedView(navn),
        text::foldedHash(text::trimmedView(seksjon), text::foldedHash(text::trimmedView(type))));
}

// Name, section and type are compared untrimmed, ignoring case; only the till number is trimmed,
// so findKey is stricter than the chain it walks.
bool SettingsTable::keyMatches(const SettingsRow& r, int kuId, const QString& kasse, const QString& type,
                               const QString& seksjon, const QString& navn) const {
    return r.Ik_Ku_Id == kuId && text::equalsIgnoringCase(r.Navn, navn) &&
           text::equalsIgnoringCase(r.Seksjon, seksjon) && text::equalsIgnoringCase(r.Type(), type) &&
           text::equalsIgnoringCase(text::trimmedView(r.Ik_Kassenummer()), text::trimmedView(kasse));
}

// Keeps each chain in ascending row order: appends and prepends are direct, anything else walks.
// E.g. chain 2→7, inserting 5: at stays 2 because next[2] is 7, then next[5]=7 and next[2]=5.
void SettingsTable::linkKey(KeyChains& chains, std::vector<int>& next, int rowIndex, quint64 hash) {
    // next grows with -1, the end-of-chain mark, for rows not yet linked.
    if (int(next.size()) <= rowIndex) next.resize(size_t(rowIndex) + 1, -1);
    next[size_t(rowIndex)] = -1;
    KeyChain& chain = chains[hash];
    if (chain.head < 0) {
        chain.head = chain.tail = rowIndex;
    } else if (chain.tail < rowIndex) {
        next[size_t(chain.tail)] = rowIndex;
        chain.tail = rowIndex;
    } else if (rowIndex < chain.head) {
        next[size_t(rowIndex)] = chain.head;
        chain.head = rowIndex;
    } else {
        // An edited key landing inside a chain keeps the chain in table order.
        int at = chain.head;
        while (next[size_t(at)] < rowIndex) at = next[size_t(at)];
        next[size_t(rowIndex)] = next[size_t(at)];
        next[size_t(at)] = rowIndex;
    }
}

// Rows arrive till by till, so the last till's slots are cached by kuId and raw till number and
// the two hash lookups run once per till. The till slot is keyed by TillKey, the key slot by
// tillHash, so two tills can share a key slot but never a row list.
SettingsTable::TillSlots SettingsTable::slotsOf(const SettingsRow& r) {
    if (lastTill_.slotIndexes.till >= 0 && lastTill_.kuId == r.Ik_Ku_Id &&
        lastTill_.rawKasse == r.Ik_Kassenummer())
        return lastTill_.slotIndexes;
    TillSlots slotsFound;
    const TillKey till = r.till();
    auto it = tillSlot_.constFind(till);
    if (it == tillSlot_.cend()) {
        it = tillSlot_.insert(till, int(rowsByTill_.size()));
        // Tills of one chain hold about as many settings each: size the new
        // till's tables like the last one's, so they grow without rehashing.
        const size_t expected = rowsByTill_.empty() ? 0 : rowsByTill_.back().size();
        rowsByTill_.emplace_back().reserve(expected);
    }
    slotsFound.till = *it;
    const quint64 h = tillHash(r.Ik_Ku_Id, r.Ik_Kassenummer());
    auto keys = keySlot_.constFind(h);
    if (keys == keySlot_.cend()) {
        keys = keySlot_.insert(h, int(keysByTill_.size()));
        const qsizetype expected = keysByTill_.empty() ? 0 : keysByTill_.back().size();
        keysByTill_.emplace_back().reserve(expected);
    }
    slotsFound.keys = *keys;
    lastTill_ = {r.Ik_Ku_Id, r.Ik_Kassenummer(), slotsFound};
    return slotsFound;
}

SettingsTable::KeyChains* SettingsTable::keyChainsOf(int kuId, const QString& kasse) const {
    const auto it = keySlot_.constFind(tillHash(kuId, kasse));
    return it == keySlot_.cend() ? nullptr : const_cast<KeyChains*>(&keysByTill_[size_t(*it)]);
}

const std::vector<int>* SettingsTable::tillRows(const TillKey& till) const {
    const auto it = tillSlot_.constFind(till);
    return it == tillSlot_.cend() ? nullptr : &rowsByTill_[size_t(*it)];
}

// Caches the type and section part by the raw strings; the result equals nameHash of the same row.
quint64 SettingsTable::nameHashOfNewRow(const SettingsRow& r) {
    // Rows come section by section: the type and section part of the hash is
    // worked out once per section.
    if (!hashedSection_.set || r.Seksjon != hashedSection_.seksjon || r.Type() != hashedSection_.type)
        hashedSection_ = {
            r.Type(), r.Seksjon,
            text::foldedHash(text::trimmedView(r.Seksjon), text::foldedHash(text::trimmedView(r.Type()))),
            true};
    return text::foldedHash(text::trimmedView(r.Navn), hashedSection_.hash);
}

// The caches are cleared too: a cached slot would otherwise point past the emptied slot lists.
void SettingsTable::clearIndexes() {
    keySlot_.clear();
    keysByTill_ = {};
    nextWithSameKey_ = {};
    tillSlot_.clear();
    rowsByTill_ = {};
    lastTill_ = {};
    hashedSection_ = {};
}

// Must be called in ascending row order: the till lists rely on it, and so does linkKey's append
// fast path.
void SettingsTable::indexRow(int rowIndex) {
    const SettingsRow& r = rows_[rowIndex];
    const TillSlots found = slotsOf(r);
    linkKey(keysByTill_[size_t(found.keys)], nextWithSameKey_, rowIndex, nameHashOfNewRow(r));
    // Rows are appended in table order, so each till's rows stay in it.
    rowsByTill_[size_t(found.till)].push_back(rowIndex);
}

// Returns the RecId of the first matching row in table order, or 0 when the till or key is
// unknown.
int SettingsTable::findKey(int kuId, const QString& kassenummer, const QString& type, const QString& seksjon,
                           const QString& navn) const {
    requireOpen();
    const KeyChains* chains = keyChainsOf(kuId, kassenummer);
    if (chains == nullptr) return 0;
    const auto it = chains->constFind(nameHash(type, seksjon, navn));
    if (it == chains->cend()) return 0;
    // The chain is in table order: the first row that really matches wins.
    // A slot may be shared by two tills whose hashes meet, so the till is
    // compared too.
    for (int at = it->head; at >= 0; at = nextWithSameKey_[size_t(at)]) {
        const SettingsRow& r = rows_[at];
        if (keyMatches(r, kuId, kassenummer, type, seksjon, navn)) return r.RecId;
    }
    return 0;
}

// Returns every match, not only the first, and compares all texts trimmed, so rows differing only
// in surrounding blanks are found too.
std::vector<int> SettingsTable::rowsWithSetting(const TillKey& till, QStringView type, QStringView seksjon,
                                                QStringView navn) const {
    requireOpen();
    std::vector<int> recIds;
    const KeyChains* chains = keyChainsOf(till.kuId, till.kassenummer);
    if (chains == nullptr) return recIds;
    const auto it = chains->constFind(nameHash(type, seksjon, navn));
    if (it == chains->cend()) return recIds;
    const QStringView kasse = text::trimmedView(till.kassenummer);
    for (int at = it->head; at >= 0; at = nextWithSameKey_[size_t(at)]) {
        const SettingsRow& r = rows_[at];
        if (r.Ik_Ku_Id == till.kuId &&
            text::equalsIgnoringCase(text::trimmedView(r.Navn), text::trimmedView(navn)) &&
            text::equalsIgnoringCase(text::trimmedView(r.Seksjon), text::trimmedView(seksjon)) &&
            text::equalsIgnoringCase(text::trimmedView(r.Type()), text::trimmedView(type)) &&
            text::equalsIgnoringCase(text::trimmedView(r.Ik_Kassenummer()), kasse))
            recIds.push_back(r.RecId);
    }
    return recIds;
}

// Moves the cursor to the first exact match; any pending edit is posted first.
bool SettingsTable::locateKey(int kuId, const QString& kassenummer, const QString& type,
                              const QString& seksjon, const QString& navn) {
    const int recId = findKey(kuId, kassenummer, type, seksjon, navn);
    if (recId == 0) return false;
    moveTo(recId);
    return true;
}

// Returns the spelling of the till's first row, in table order, whose trimmed section matches
// ignoring case; otherwise the given text. The skip compares exact text, so "Kasse" then " kasse"
// are both tested.
QString SettingsTable::sectionSpelling(const TillKey& till, const QString& seksjon) const {
    const QStringView wanted = text::trimmedView(seksjon);
    if (const std::vector<int>* rows = tillRows(till)) {
        const QString* last = nullptr;
        for (int rowIndex : *rows) {
            const QString& own = rows_[rowIndex].Seksjon;
            // Rows of one section follow each other: skip repeats cheaply.
            if (last != nullptr && *last == own) continue;
            last = &own;
            if (text::equalsIgnoringCase(text::trimmedView(own), wanted)) return own;
        }
    }
    return seksjon;
}

// 0 when the till has no rows.
int SettingsTable::firstRowOfTill(const TillKey& till) const {
    const std::vector<int>* rows = tillRows(till);
    return rows == nullptr || rows->empty() ? 0 : rows_[rows->front()].RecId;
}

std::vector<int> SettingsTable::rowsOfTill(const TillKey& till) const {
    std::vector<int> recIds;
    if (const std::vector<int>* rows = tillRows(till)) {
        recIds.reserve(rows->size());
        for (int rowIndex : *rows) recIds.push_back(rows_[rowIndex].RecId);
    }
    return recIds;
}

// Each till's new rows take the place of its first old row; tills that had none go at the end in
// list order. E.g. rows A1 B1 A2 C1 and tills A, D give newA…, B1, C1, newD….
void SettingsTable::replaceRowsOfTills(const std::vector<TillKey>& tills, const ReplacementRows& rowsOf) {
    requireOpen();
    checkBrowseMode();
    if (tills.empty()) return;
    // Which replacement stands in for each row that goes.
    std::vector<int> replacedBy(size_t(rows_.size()), -1);
    for (size_t i = 0; i < tills.size(); ++i)
        if (const std::vector<int>* old = tillRows(tills[i]))
            for (int rowIndex : *old) replacedBy[size_t(rowIndex)] = int(i);

    RowStore rows;
    std::vector<bool> placed(tills.size(), false);
    const auto place = [&](size_t i) {
        for (SettingsRow& row : rowsOf(i)) rows.push_back(std::move(row));
        placed[i] = true;
    };
    for (int rowIndex = 0; rowIndex < rows_.size(); ++rowIndex) {
        const int by = replacedBy[size_t(rowIndex)];
        if (by < 0)
            rows.push_back(std::move(rows_[rowIndex]));
        else if (!placed[size_t(by)])
            place(size_t(by));
        // Rows already moved are handed to releaseRowsBelow as the walk passes them, so old and
        // new stores are not held whole at once.
        rows_.releaseRowsBelow(rowIndex + 1);
    }
    for (size_t i = 0; i < tills.size(); ++i)
        if (!placed[i]) place(i);

    // After the swap the old store is cleared and every index rebuilt from scratch, since all row
    // positions changed.
    rows_.swap(rows);
    rows.clear();
    clearIndexes();
    // Numbers never given before: a RecId kept from earlier finds no row
    // rather than another one.
    rowsInRepeatedSections_ = 0;
    // Every row gets a new RecId, kept rows included, in rising order so the binary search still
    // holds.
    for (int rowIndex = 0; rowIndex < rows_.size(); ++rowIndex) {
        rows_[rowIndex].RecId = nextRecId_++;
        if (rows_[rowIndex].inRepeatedSection) ++rowsInRepeatedSections_;
        indexRow(rowIndex);
    }
    if (filtered_) rebuildAdmitted();
    // The cursor goes to the first row whatever it was on before.
    cursor_ = count() > 0 ? 0 : -1;
    notifyReset();
    notifyCurrentChanged();
}

// --- filter ----------------------------------------------------------------

bool SettingsTable::passesFilter(const SettingsRow& row) const {
    // No rule admits every row.
    return filterRule_ == nullptr || filterRule_->admits(row);
}

void SettingsTable::rebuildAdmitted() {
    admitted_.clear();
    if (filterRule_ != nullptr) {
        // The till shortcut still yields ascending positions, because each till's list is in table
        // order.
        if (const auto till = filterRule_->onlyTill()) {
            // Only this till's rows can pass: test those alone.
            if (const std::vector<int>* rows = tillRows(*till))
                for (int rowIndex : *rows)
                    if (filterRule_->admits(rows_[rowIndex])) admitted_.push_back(rowIndex);
            return;
        }
    }
    admitted_.reserve(rows_.size());
    for (int i = 0; i < int(rows_.size()); ++i)
        if (passesFilter(rows_[i])) admitted_.push_back(i);
}

// Turning the filter on or off rebuilds admitted_ and puts the cursor on the first row.
void SettingsTable::setFiltered(bool on) {
    requireOpen();
    checkBrowseMode();
    filtered_ = on;
    if (on)
        rebuildAdmitted();
    else
        admitted_ = {};
    cursor_ = count() > 0 ? 0 : -1;
    notifyReset();
    notifyCurrentChanged();
}

// --- display -----------------------------------------------------------------

void SettingsTable::suspendDisplay() { ++suspendDepth_; }

// Suspensions nest; only the outermost resume emits, at most one reset and one current-row signal.
// An unbalanced resume is asserted and otherwise ignored.
void SettingsTable::resumeDisplay() {
    Q_ASSERT(suspendDepth_ > 0);
    if (suspendDepth_ == 0) return;
    if (--suspendDepth_ > 0) return;
    const bool reset = std::exchange(pendingReset_, false);
    const bool moved = std::exchange(pendingCurrent_, false);
    if (reset) emit this->reset();
    if (reset || moved) emit currentChanged(currentRecId());
}

void SettingsTable::notifyReset() {
    if (suspendDepth_ > 0)
        pendingReset_ = true;
    else
        emit reset();
}

// While suspended, a row change is recorded as a pending reset, since the changed RecId is not
// kept.
void SettingsTable::notifyRowChanged(int recId) {
    if (suspendDepth_ > 0)
        pendingReset_ = true;
    else
        emit rowChanged(recId);
}

void SettingsTable::notifyCurrentChanged() {
    if (suspendDepth_ > 0)
        pendingCurrent_ = true;
    else
        emit currentChanged(currentRecId());
}

}  // namespace tamrik
