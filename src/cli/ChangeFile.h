#pragma once

#include "cli/UsageError.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tamrik::cli {

// What a line of a change file does, each the counterpart of a window command.
enum class ChangeAction {
    Set,          // "Kopier eller legg til verdi til alle": new value, added where missing
    SetExisting,  // "Kopier verdi til alle som eksisterer": only where the setting exists
    Remove,       // "Slett"
    Keep,         // "Ikke slett"
};

// A till as the command line and change files name it: "DEPT/TILL".
struct TillRef {
    QString department;  // trimmed
    QString till;        // trimmed

    // Parses "DEPT/TILL"; empty when the text has not that form.
    static std::optional<TillRef> parse(const QString& text);
    QString text() const { return department + u'/' + till; }
};

struct ChangeLine {
    int lineNumber = 0;           // where the record starts in the file (the header is line 1)
    std::optional<TillRef> till;  // empty for "*": every fetched till
    QString type;                 // "TamrikPOS.ini" or "Registeret"
    QString section;              // trimmed
    QString setting;              // trimmed
    ChangeAction action = ChangeAction::Set;
    QString value;  // as written
};

// A change file: CSV in UTF-8 with a header naming the columns till, type
// (optional, default "TamrikPOS.ini"), section, setting, action and value
// (optional for remove and keep). Fields may be quoted ("..." with "" for a
// quote, line breaks allowed inside). Any fault is a UsageError naming the
// line and the field.
class ChangeFile {
public:
    static std::vector<ChangeLine> parse(const QByteArray& bytes);
    static std::vector<ChangeLine> load(const QString& path);
};

QString actionName(ChangeAction action);

}  // namespace tamrik::cli
