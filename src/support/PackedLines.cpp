#include "support/PackedLines.h"

namespace tamrik {

PackedLines::PackedLines(const QStringList& lines) {
    qsizetype length = 0;
    for (const QString& line : lines) length += line.size();
    text_.reserve(length);
    ends_.reserve(lines.size());
    for (const QString& line : lines) {
        text_ += line;
        ends_.push_back(text_.size());
    }
}

QStringList PackedLines::unpacked() const {
    QStringList lines;
    lines.reserve(ends_.size());
    qsizetype start = 0;
    for (const qsizetype end : ends_) {
        lines.push_back(text_.sliced(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace tamrik
