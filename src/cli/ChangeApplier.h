#pragma once

#include "cli/ChangeFile.h"
#include "workbench/EditingCommands.h"
#include "workbench/HeadlessGridRows.h"
#include "workbench/SettingsWorkbench.h"

namespace tamrik::cli {

// Applies change lines to the fetched settings table through the window's
// own commands, so every table rule and command rule holds as in the window:
//
// - set on one till: the new value goes into the till's row found by the key
//   search (as typing into "Ny verdi" of the grid); a missing setting is
//   added as "Ny verdi" adds it (for that till only, the section spelt as
//   the till spells it).
// - set on "*": the same on the first till fetched, then "Kopier eller legg
//   til verdi til alle" from that row.
// - set-existing on one till: the new value goes into each of the till's rows
//   with that type, section and name (trimmed, letter case counts: the rule
//   of "Kopier verdi til alle som eksisterer").
// - set-existing on "*": the same on the first till that has the setting,
//   then "Kopier verdi til alle som eksisterer" from its row.
// - remove / keep: "Slett" / "Ikke slett" on the selection of every row of
//   the named tills whose type, section and name equal the line's (trimmed,
//   letter case ignored).
//
// Tills from which no settings were read (the fetch failed or added no row)
// are left alone: they are never sent a file, and a row given to one would
// become its whole file.
class ChangeApplier {
public:
    ChangeApplier(SettingsWorkbench& workbench, HeadlessGridRows& grid);

    void apply(const ChangeLine& line);

private:
    // Positions in the working till list of the tills the line names.
    std::vector<int> tillsOf(const ChangeLine& line);
    void setOnTill(const TillRow& till, const ChangeLine& line);
    void setExistingOnTill(const TillRow& till, const ChangeLine& line);
    std::vector<int> existingRows(const TillRow& till, const ChangeLine& line) const;
    void writeNewValue(int recId, const QString& value);

    SettingsWorkbench& wb_;
    HeadlessGridRows& grid_;
    EditingCommands commands_;
};

}  // namespace tamrik::cli
