#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

    // Takes up the first file left for the till: publishes its bytes as the
    // current file and removes the left row. False when none was waiting.
    bool takeUp();

private:
    int publishLocked(const QByteArray& bytes);

    sql::Connection& till_;
};

// Runs takeUp() on every till database of a demo fleet's till folder;
// returns the file names of the tills that took up a file.
QStringList takeUpFleet(const QString& fleetFolder);

}  // namespace tamrik::tools
