#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>

namespace tamrik::testing {

// A part of a window found by its object name, as a person finds it by
// where it is and what it says. A missing part fails the test that asks.
template <typename Part>
Part* part(const QObject& window, const char* objectName) {
    Part* found = window.findChild<Part*>(QLatin1String(objectName));
    if (!found) throw std::logic_error(std::string("no part named ") + objectName);
    return found;
}

}  // namespace tamrik::testing
