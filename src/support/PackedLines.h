#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tamrik {

// A file's lines held as one block of text and the end of each line: the
// tool keeps every till's file for as long as it runs, and a list of strings
// of their own costs an allocation and some 60 bytes a line. Copies share
// the block. Lines are kept exactly, whatever characters they hold.
class PackedLines {
public:
    PackedLines() = default;
    explicit PackedLines(const QStringList& lines);

    QStringList unpacked() const;
    qsizetype size() const { return ends_.size(); }
    bool isEmpty() const { return ends_.isEmpty(); }
    bool operator==(const PackedLines&) const = default;

private:
    QString text_;
    QList<qsizetype> ends_;  // where each line ends in text_
};

}  // namespace tamrik
