#pragma once

#include <QString>
#include <stdexcept>

namespace tamrik {

// The one exception type of the program: a failure that carries the text
// shown to the user (or logged for a till). Subsystems derive from it when a
// caller must tell failures apart.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// The text of any exception: an Error's own message, else what() as the
// system's text.
inline QString messageOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) return error->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace tamrik
