#pragma once

#include <QByteArray>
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
//
// A block is either wide (UTF-16, readable in place through line()) or
// compact: text that is all Latin-1, as a till's file nearly always is, kept
// at one byte a character for as long as it is only kept.
class PackedLines {
public:
    PackedLines() = default;
    // Compact when every line is Latin-1.
    explicit PackedLines(const QStringList& lines);
    // Lines already back to back in `text`, line i ending at ends[i] (wide).
    PackedLines(QString text, QList<qsizetype> ends) : wide_(std::move(text)), ends_(std::move(ends)) {}

    QStringList unpacked() const;
    qsizetype size() const { return ends_.size(); }
    bool isEmpty() const { return ends_.isEmpty(); }
    bool isWide() const { return !compact_; }

    // Line i, a view into the block; only of a wide block.
    QStringView line(qsizetype i) const {
        const qsizetype start = i == 0 ? 0 : ends_[i - 1];
        return QStringView(wide_).sliced(start, ends_[i] - start);
    }
    // The same lines, wide (this block itself when it is).
    PackedLines widened() const;
    // A block of its own, compact when it can be and no larger than its
    // text. For lines kept long after a worker thread read them: made by the
    // thread that keeps them, the block does not pin the worker's heap.
    PackedLines kept() const;

    // Equal lines, however held.
    bool operator==(const PackedLines& other) const;

private:
    bool compact_ = false;
    QString wide_;           // the lines of a wide block
    QByteArray latin1_;      // the lines of a compact block
    QList<qsizetype> ends_;  // where each line ends in the text
};

}  // namespace tamrik
