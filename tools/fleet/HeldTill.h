#pragma once

#include "data/sql/Connection.h"

#include <QString>

namespace tamrik::tools {

// Another writer in the middle of a long write to a till's SQLite database
// (the till software, say): it holds the database's exclusive lock, so a
// fetch or a store of that till waits for it until its time-out. The lock
// goes with release() or the object; use it on the thread that made it.
class HeldTill {
public:
    // `tillFile` is the till database's path (Fleet::tillFile).
    explicit HeldTill(const QString& tillFile);
    ~HeldTill();
    HeldTill(const HeldTill&) = delete;
    HeldTill& operator=(const HeldTill&) = delete;

    void release();

private:
    sql::Connection connection_;
    bool held_ = false;
};

}  // namespace tamrik::tools
