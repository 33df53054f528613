#pragma once

#include "support/Error.h"
#include "workbench/GridRows.h"
#include "workbench/NewValuePrompt.h"
#include "workbench/SettingsWorkbench.h"

namespace tamrik {

// "Ny verdi" refused: the till already has a setting with that type, section
// and name (letter case ignored). Nothing was added.
class KeyExistsError : public Error {
public:
    KeyExistsError();
};

// The editing commands of the main window, without the window: each works on
// the settings table of the workbench, runs under one display suspension (one
// grid refresh) and leaves the current row where it was, also after a failure
// ("Ny verdi" leaves its new row current). The main window's action handlers
// call these and do nothing else.
//
// Every key search and the walk of the copy commands see all rows, also rows
// hidden by "Vis kun linjer med endringer", so no command adds a second row
// with an existing key.
class EditingCommands {
public:
    explicit EditingCommands(SettingsWorkbench& workbench) : wb_(workbench) {}

    // "Slett" (code 2) and "Ikke slett" (code 0): writes only Handling, on
    // every row selected in the grid.
    void deleteSelected(const GridRows& grid);
    void doNotDeleteSelected(const GridRows& grid);

    // "Kopier eller legg til verdi til alle": writes the current row's value
    // (its new value when changed, else its current one) into the same
    // setting of every other till of the working till list, found by the key
    // search (letter case ignored, stored values untrimmed), and adds the
    // setting where a till lacks it, spelling the section as that till does.
    // A till from which no settings were read is left alone. Without a
    // current row nothing happens.
    void copyValueToAll();

    // "Kopier verdi til alle som eksisterer": writes the current row's value
    // into every row of other tills whose type, section and name, trimmed,
    // equal the current row's exactly (letter case counts). Adds no rows.
    // Without a current row nothing happens.
    void copyValueToAllExisting();

    // "Ny verdi": asks for a new setting for the current row's till; trims
    // what the person typed; refuses text that cannot stand on one line of
    // the file and a key the till already has (KeyExistsError); appends it as
    // a change, the section spelt as the till spells it, and, when asked,
    // copies it to every till of the working till list. A cancelled prompt
    // changes nothing. The new row is current afterwards.
    void newValue(NewValuePrompt& prompt);

private:
    // The setting a copy command copies, read once when it starts.
    struct Source {
        int kuId = 0;
        QString kassenummer;  // as stored
        QString type, seksjon, navn;
        QString copyValue;  // the value the till will have after the update
    };
    static Source sourceOf(const SettingsRow& row);

    void markSelected(const GridRows& grid, int handling);
    void copyToAll(const Source& source);

    SettingsWorkbench& wb_;
};

}  // namespace tamrik
