#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>

namespace tamrik {

// A file's lines held as one block of text and the end of each line: the
// tool keeps every till's file for as long as it runs, and a list of strings
// of their own costs an allocation and some 60 bytes a line. Copies share
// the block. Lines are kept exactly, whatever characters they hold.
class PackedLines {
public:
    PackedLines() = default;
    explicit PackedLines(const QStringList& lines);
    // Lines already back to back in `text`, line i ending at ends[i].
    PackedLines(QString text, QList<qsizetype> ends) : text_(std::move(text)), ends_(std::move(ends)) {}

    QStringList unpacked() const;
    qsizetype size() const { return ends_.size(); }
    // Line i, a view into the block.
    QStringView line(qsizetype i) const {
        const qsizetype start = i == 0 ? 0 : ends_[i - 1];
        return QStringView(text_).sliced(start, ends_[i] - start);
    }
    bool isEmpty() const { return ends_.isEmpty(); }
    bool operator==(const PackedLines&) const = default;

private:
    QString text_;
    QList<qsizetype> ends_;  // where each line ends in text_
};

}  // namespace tamrik
