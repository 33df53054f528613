#pragma once

#include "data/TillFiles.h"
#include "data/TillKey.h"
#include "data/TillList.h"
#include "support/PackedLines.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <optional>

namespace tamrik {

// What the tool knows of one till's files: the file its rows were read
// from, and how its BinaryObject looked when the tool last looked at it.
struct TillBase {
    // The file the till would see next at the fetch (the waiting file when
    // there was one, else the published one), or the file this tool has
    // sent it since: its rows were read from it, and a person's changes are
    // the difference between it and the rows.
    PackedLines lines;
    // How its files looked when `lines` was taken.
    FileStamps atFetch;
    // At the fetch, or as this tool left it at its last send since.
    FileStamps lastSeen;
    PackedLines lastSeenLines;
    // A file was waiting for the till at the fetch (or this tool left it
    // one since), written then.
    std::optional<QDateTime> waitingSince;
    // This tool has sent the till `lines` since the fetch.
    bool sentSinceFetch = false;
};

// The base of every till of the last fetch, by till.
class FetchedFiles {
public:
    void keep(const TillRow& till, TillBase base);
    const TillBase* of(const TillRow& till) const { return of(till.key()); }
    const TillBase* of(const TillKey& till) const;
    // The lines of the till's base file; none for a till not fetched.
    QStringList linesOf(const TillRow& till) const;
    std::optional<QDateTime> waitingSince(const TillRow& till) const { return waitingSince(till.key()); }
    std::optional<QDateTime> waitingSince(const TillKey& till) const;
    // This tool has just left `sentLines` for the till at `at`; `now` are
    // the till's files as they stand after that store. The sent file is the
    // till's base from now on: it is what the till will see next.
    void sent(const TillRow& till, const FileStamps& now, const PackedLines& sentLines, const QDateTime& at);
    void clear() { bases_.clear(); }

private:
    QHash<TillKey, TillBase> bases_;
};

// "venter siden 13.12.2026 08:07"
QString waitingSinceText(const QDateTime& since);

}  // namespace tamrik
