#pragma once

#include <QStringList>
#include <QTableWidget>

namespace tamrik {

// What a new file changes for a till, setting by setting as the till reads
// its file: each setting added (green), changed (yellow) or removed (red),
// with its value now and its value in the new file. Order, comments and
// blocks the till never reads make no row.
class SettingsCompareTable : public QTableWidget {
public:
    explicit SettingsCompareTable(QWidget* parent = nullptr);

    // The settings `current` gives the till beside those `next` gives it.
    void showChanges(const QStringList& current, const QStringList& next);
    // One line instead of settings: why there is nothing to compare.
    void showNote(const QString& note);

    static const QColor& changedColour();
};

}  // namespace tamrik
