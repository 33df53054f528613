#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <chrono>
#include <optional>

namespace tamrik::text {

// Removes every leading and trailing character whose code is 32 or less
// (blanks and control characters), the trimming rule used throughout.
QString trimmed(QStringView s);
// The trimmed part of s, without copying.
QStringView trimmedView(QStringView s);
// Same, but shares the text when nothing needs to go (no copy).
QString trimmed(const QString& s);

// True when the character counts as blank for trimmed().
constexpr bool isBlankOrControl(QChar c) noexcept { return c.unicode() <= 32; }

// Case folding for the case-insensitive searches: whole values compared
// without regard to letter case, national letters included (Æ Ø Å = æ ø å).
// foldedHash() and equalsIgnoringCase() fold the same way, so a hash index
// built on the one always agrees with the other.
QString folded(QStringView s);
bool equalsIgnoringCase(QStringView a, QStringView b);
quint64 foldedHash(QStringView s, quint64 seed = 0);

// The text as one line of a log or status line: control characters and line
// or paragraph separators shown escaped ("\n", "\r", "\t", "\x1b",
// "\u2028"), so text from a database can never start a line of its own.
QString escapedControls(const QString& s);

// The regional time separator used where a pattern has ":".
QString timeSeparator();

// Formats with the program's date patterns: "dd" day, "mm" month,
// "yy"/"yyyy" year, "hh" 24-hour clock, "nn" minutes, "ss" seconds, all with
// leading zeros; ":" becomes the regional time separator; everything else is
// copied unchanged.
QString formatDateTime(const QString& pattern, const QDateTime& when);

inline constexpr const char* kLogTimePattern = "dd.mm.yy hh:nn:ss";

// A duration as a person writes it: "90s", "30m", "2h" (a number alone is
// seconds); none for anything else.
std::optional<std::chrono::milliseconds> parseDuration(const QString& text);
inline constexpr const char* kFileHeaderTimePattern = "dd.mm.yyyy hh:nn";

}  // namespace tamrik::text
