#pragma once

#include "support/Error.h"

class QSqlError;

namespace tamrik::sql {

// A failure of the database server or of the client library. The message is
// the driver's own text, unchanged, so the user sees what the server said.
class DatabaseError : public Error {
public:
    using Error::Error;

    // The driver's message (its database text, or Qt's text when the driver
    // gave none).
    static DatabaseError fromSqlError(const QSqlError& error);
};

}  // namespace tamrik::sql
