/*
 * Packs a list of lines into one Latin-1 byte block or one UTF-16 string, plus the cumulative end
 * of each line. Unpacking, widening, owned copies and comparison all work from that text and end
 * list.
 */
#include "support/PackedLines.h"

#include <algorithm>

namespace tamrik {

namespace {

bool isLatin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

QByteArray toLatin1(QStringView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), bytes.begin(), [](QChar c) { return char(c.unicode()); });
    return bytes;
}

}  // namespace

PackedLines::PackedLines(const QStringList& lines) {
    qsizetype length = 0;
    for (const QString& line : lines) length += line.size();
    // One non-Latin-1 character in any line makes the whole block wide; the choice is made once,
    // for all lines together.
    compact_ = std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) { return isLatin1(line); });
    if (compact_)
        latin1_.resize(length);
    else
        wide_.reserve(length);
    ends_.reserve(lines.size());
    qsizetype end = 0;
    // Each line is written at the running offset, and ends_ keeps the cumulative ends: lines "ab",
    // "" and "c" give ends 2, 2, 3.
    for (const QString& line : lines) {
        if (compact_)
            std::transform(line.cbegin(), line.cend(), latin1_.begin() + end,
                           [](QChar c) { return char(c.unicode()); });
        else
            wide_ += line;
        end += line.size();
        ends_.push_back(end);
    }
}

PackedLines PackedLines::widened() const {
    if (!compact_) return *this;
    return PackedLines(QString::fromLatin1(latin1_), ends_);
}

PackedLines PackedLines::kept() const {
    PackedLines copy;
    // Built from the raw data rather than assigned, so the copy gets an allocation of its own
    // instead of sharing this block's.
    copy.ends_ = QList<qsizetype>(ends_.cbegin(), ends_.cend());
    if (compact_) {
        copy.compact_ = true;
        copy.latin1_ = QByteArray(latin1_.constData(), latin1_.size());
    } else if (isLatin1(wide_)) {
        copy.compact_ = true;
        copy.latin1_ = toLatin1(wide_);
    } else {
        copy.wide_ = QString(wide_.constData(), wide_.size());
    }
    return copy;
}

bool PackedLines::operator==(const PackedLines& other) const {
    if (ends_ != other.ends_) return false;
    // A compact block and a wide block with the same text compare equal through a Latin-1 view,
    // without widening either.
    if (compact_ == other.compact_) return compact_ ? latin1_ == other.latin1_ : wide_ == other.wide_;
    const PackedLines& wide = compact_ ? other : *this;
    const PackedLines& compact = compact_ ? *this : other;
    return QLatin1String(compact.latin1_) == wide.wide_;
}

QStringList PackedLines::unpacked() const {
    QStringList lines;
    lines.reserve(ends_.size());
    qsizetype start = 0;
    for (const qsizetype end : ends_) {
        // Each line's length is the gap from the previous end, so an empty line comes back as an
        // empty string.
        lines.push_back(compact_ ? QString::fromLatin1(latin1_.constData() + start, end - start)
                                 : wide_.sliced(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace tamrik
