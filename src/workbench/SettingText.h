#pragma once

#include <QString>
#include <optional>

namespace tamrik {

// Whether a setting can stand on one line of a settings file and be read
// back as the same setting: no control character in the section, name or
// value (a line break would start new lines and sections, a NUL end the
// file); no name that starts with "[", ";", "#" or "/" (a section line, a
// comment, a line nobody reads) or holds "="; no section holding "]". The
// texts are judged as the writer writes them, trimmed.
//
// The reason, when they cannot; empty when they can.
std::optional<QString> whyNotOneLine(const QString& seksjon, const QString& navn, const QString& verdi);

// Throws an Error naming the till, the section and the setting when they
// cannot stand on one line. `till` is the till as messages name it
// ("avd. 10 kasse 2").
void requireOneLine(const QString& till, const QString& seksjon, const QString& navn, const QString& verdi);

// "avd. <department> kasse <till>", both trimmed.
QString tillInMessages(const QString& avdelingsnummer, const QString& kassenummer);

}  // namespace tamrik
