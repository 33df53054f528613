#pragma once

#include <QString>
#include <ostream>

// Readable failure messages: GoogleTest shows a text as its characters
// instead of the bytes of the object. Beside QString's own namespace, so
// GoogleTest finds it for QString and for lists of them.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
