#pragma once

#include <QDateTime>

namespace tamrik {

// The local date and time as the program reads it: for a file's header line,
// a history entry's name, a log line, a till's wait. The program reads the
// system's clock; a test sets its own, so the texts it checks stay the same.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The system's clock. Holds no state, so one serves every thread.
    static const Clock& system();
};

}  // namespace tamrik
