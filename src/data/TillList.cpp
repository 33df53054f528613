/*
 * Keeps the working till list as a vector of rows with a cursor and two hash indexes that append()
 * keeps in step: byTill_ refuses a second row with the same key(), and byNumbers_ groups row
 * indexes under a hash of the department and till numbers so a lookup compares only one bucket.
 * Every operation but isOpen() passes through requireOpen(), so a list that empty() never opened
 * throws. The cursor is -1 past the end; first, next, moveTo and locate move it, while at, find
 * and current only read.
 */
#include "data/TillList.h"

#include "data/TillNumbers.h"
#include "support/Error.h"
#include "support/Text.h"

namespace tamrik {

namespace {

QString closedSetMessage() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }

}  // namespace

QString TillRow::departmentForMessages() const { return text::trimmed(Ik_Avdelingsnummer); }
QString TillRow::tillForMessages() const { return text::trimmed(Ik_Kassenummer); }

void TillList::requireOpen() const {
    if (!open_) throw Error(closedSetMessage());
}

void TillList::empty() {
    rows_.clear();
    byNumbers_.clear();
    byTill_.clear();
    // Opening with the cursor at -1 makes eof() true at once on the fresh list.
    current_ = -1;
    open_ = true;
}

namespace {

bool hasNumbers(const TillRow& row, const QString& avdelingsnummer, const QString& kassenummer) {
    return sameTillNumbers(row.Ik_Avdelingsnummer, row.Ik_Kassenummer, avdelingsnummer, kassenummer);
}

}  // namespace

bool TillList::append(const TillRow& row) {
    requireOpen();
    const TillKey till = row.key();
    // Duplicates are judged by key() alone, so two rows with different keys but matching numbers
    // are both kept and indexOf returns the earlier.
    if (byTill_.contains(till)) return false;
    const int index = int(rows_.size());
    rows_.push_back(row);
    byTill_.insert(till, index);
    // Indexes are pushed in append order, so each bucket lists its rows in list order and
    // indexOf's scan finds the first match.
    byNumbers_[tillNumbersHash(row.Ik_Avdelingsnummer, row.Ik_Kassenummer)].push_back(index);
    current_ = index;
    return true;
}

void TillList::first() {
    requireOpen();
    current_ = rows_.empty() ? -1 : 0;
}

void TillList::next() {
    requireOpen();
    // Past the end stays past the end; next() never wraps to the first row.
    if (current_ < 0) return;
    ++current_;
    // With 3 rows, next() from index 2 gives 3, which becomes -1.
    if (current_ >= int(rows_.size())) current_ = -1;
}

bool TillList::eof() const {
    requireOpen();
    return current_ < 0;
}

int TillList::count() const {
    requireOpen();
    return int(rows_.size());
}

int TillList::position() const {
    requireOpen();
    return current_;
}

void TillList::moveTo(int position) {
    requireOpen();
    // An out-of-range position, such as the -1 that position() returns past the end, parks the
    // cursor past the end instead of failing.
    current_ = (position >= 0 && position < int(rows_.size())) ? position : -1;
}

const TillRow& TillList::at(int position) const {
    requireOpen();
    if (position < 0 || size_t(position) >= rows_.size())
        throw Error(QStringLiteral("Ingen kasse på plass %1").arg(position));
    return rows_[size_t(position)];
}

const TillRow& TillList::current() const {
    requireOpen();
    if (current_ < 0) throw Error(QStringLiteral("Ingen gjeldende kasse"));
    return rows_[size_t(current_)];
}

int TillList::indexOf(const QString& avdelingsnummer, const QString& kassenummer) const {
    requireOpen();
    // The hash only narrows the search: different numbers can share a bucket, so each candidate is
    // checked with hasNumbers.
    const auto it = byNumbers_.constFind(tillNumbersHash(avdelingsnummer, kassenummer));
    if (it == byNumbers_.cend()) return -1;
    for (int index : *it)
        if (hasNumbers(rows_[size_t(index)], avdelingsnummer, kassenummer)) return index;
    return -1;
}

const TillRow* TillList::find(const QString& avdelingsnummer, const QString& kassenummer) const {
    const int index = indexOf(avdelingsnummer, kassenummer);
    return index < 0 ? nullptr : &rows_[size_t(index)];
}

bool TillList::locate(const QString& avdelingsnummer, const QString& kassenummer) {
    const int index = indexOf(avdelingsnummer, kassenummer);
    if (index < 0) return false;
    current_ = index;
    return true;
}

bool TillList::currentIs(const QString& avdelingsnummer, const QString& kassenummer) const {
    requireOpen();
    if (current_ < 0) return false;
    return hasNumbers(rows_[size_t(current_)], avdelingsnummer, kassenummer);
}

}  // namespace tamrik
