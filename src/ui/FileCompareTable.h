#pragma once

#include <QStringList>
#include <QTableWidget>

namespace tamrik {

// Two settings files side by side, line against line: lines only on the left
// red, lines only on the right green, common lines plain.
class FileCompareTable : public QTableWidget {
    Q_OBJECT
public:
    FileCompareTable(const QString& leftCaption, const QString& rightCaption, QWidget* parent = nullptr);

    void showFiles(const QStringList& left, const QStringList& right);
    // Only the left file, plain, with a note where the right one would be
    // (a till that gets no new file: nothing of its file goes away).
    void showOneFile(const QStringList& left, const QString& rightNote);

    static const QColor& removedColour();
    static const QColor& addedColour();
};

}  // namespace tamrik
