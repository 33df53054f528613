#pragma once

#include <QString>

namespace tamrik {

// The main window's log, as the workflows write to it.
class ActivityLog {
public:
    virtual ~ActivityLog() = default;
    // Adds a time-stamped line; an error line is marked "!!".
    virtual void AddToLog(const QString& text, bool isError) = 0;
};

}  // namespace tamrik
