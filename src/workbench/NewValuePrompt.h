#pragma once

#include <QString>

#include <optional>

namespace tamrik {

// What "Ny verdi" shows about the till that gets the new setting. Both texts
// are shown exactly as given; the command composes them from the current row.
struct NewValueRequest {
    QString departmentLabel;  // department number and address
    QString tillLabel;        // till number
};

// The user's entries, texts exactly as typed (untrimmed).
struct NewValueAnswer {
    QString type;  // "TamrikPOS.ini" (settings file) or "Registeret" (registry)
    QString section;
    QString setting;
    QString value;
    bool allTills = true;  // add to every till of the working till list as well
};

// How the editing commands ask a person for a new setting, without a window:
// the main window answers with the real dialog, tests with scripted answers.
class NewValuePrompt {
public:
    virtual ~NewValuePrompt() = default;

    // Empty when the person cancelled.
    virtual std::optional<NewValueAnswer> ask(const NewValueRequest& request) = 0;
};

}  // namespace tamrik
