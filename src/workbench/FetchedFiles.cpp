#include "workbench/FetchedFiles.h"

#include "support/Text.h"

namespace tamrik {

void FetchedFiles::keep(const TillRow& till, TillBase base) { bases_.insert(till.key(), std::move(base)); }

const TillBase* FetchedFiles::of(const TillKey& till) const {
    const auto it = bases_.constFind(till);
    return it == bases_.cend() ? nullptr : &*it;
}

QStringList FetchedFiles::linesOf(const TillRow& till) const {
    const TillBase* base = of(till);
    return base ? base->lines.unpacked() : QStringList();
}

std::optional<QDateTime> FetchedFiles::waitingSince(const TillKey& till) const {
    const TillBase* base = of(till);
    return base ? base->waitingSince : std::nullopt;
}

void FetchedFiles::sent(const TillRow& till, const FileStamps& now, const PackedLines& sentLines,
                        const QDateTime& at) {
    const auto it = bases_.find(till.key());
    if (it == bases_.end()) return;
    it->lines = sentLines;
    it->atFetch = now;
    it->lastSeen = now;
    it->lastSeenLines = sentLines;
    it->waitingSince = at;
    it->sentSinceFetch = true;
}

QString waitingSinceText(const QDateTime& since) {
    if (!since.isValid()) return QStringLiteral("venter");
    return QStringLiteral("venter siden %1")
        .arg(text::formatDateTime(QLatin1String(text::kFileHeaderTimePattern), since));
}

}  // namespace tamrik
