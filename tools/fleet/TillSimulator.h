#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace tamrik::sql {
class Connection;
}

namespace tamrik::tools {

// Plays the till software's side of BinaryObject on a till database: it
// publishes the till's current settings file for the head office
// (direction 1, status 0) and takes up a file the head office has left
// (direction 0, status 0 or 2). Every write takes its BO_ID inside a
// transaction that holds BinaryObject's write lock, as the tool does.
class TillSimulator {
public:
    explicit TillSimulator(sql::Connection& till) : till_(till) {}

    // Publishes `bytes` as the till's current settings file: rewrites the
    // published row (direction 1, status 0) with a new BO_ID, or adds one;
    // returns the BO_ID.
    int publish(const QByteArray& bytes);

    // A setting the till changes on its own when it takes up a file (a till
    // whose file then diverges from what it was sent).
    struct Alteration {
        QString section;
        QString name;
        QString value;
    };

    // Takes up the first file left for the till: publishes its bytes as the
    // current file and removes the left row. False when none was waiting.
    bool takeUp(const std::optional<Alteration>& alteration = std::nullopt);

    // The file's bytes with one setting set as the till's own reader would
    // find it, in the file's own encoding (a UTF-8 mark kept, else windows-1252).
    static QByteArray altered(const QByteArray& bytes, const Alteration& alteration);

private:
    int publishLocked(const QByteArray& bytes);

    sql::Connection& till_;
};

// Runs takeUp() on every till database of a demo fleet's till folder;
// returns the file names of the tills that took up a file. `alterations`
// by till database file name ("kasse_10_1.db").
QStringList takeUpFleet(const QString& fleetFolder,
                        const QHash<QString, TillSimulator::Alteration>& alterations = {});
// takeUp() on one till database of a folder, with its alteration when `altering`.
bool takeUpFile(const QString& tillFolder, const QString& file, const TillSimulator::Alteration& alteration,
                bool altering);
// The till database file name of department and till in a demo fleet.
QString tillFileName(const QString& department, const QString& till);

}  // namespace tamrik::tools
