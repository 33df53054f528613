#pragma once

#include <QString>

class QMainWindow;

namespace tamrik {

class SettingsGrid;

// What the main window remembers between runs, as desktop tools do: its
// size and place, and the grid's grouping, column order and the column
// widths a person set. Kept in one settings file of the user's; with no
// file named, nothing is remembered (tests, benchmarks).
//
// Columns are named by their object names, so a stored state from another
// version of the grid loses only what no longer exists; a damaged file or a
// nonsense value leaves that part as the window starts without one.
class WindowMemory {
public:
    explicit WindowMemory(QString file = {});

    // The file in the user's configuration folder the program uses.
    static QString userFile();

    // Returns whether a size and place were restored (else the window centres itself).
    bool restore(QMainWindow& window, SettingsGrid& grid) const;
    void save(const QMainWindow& window, const SettingsGrid& grid) const;

private:
    QString file_;
};

}  // namespace tamrik
