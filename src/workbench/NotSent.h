#pragma once

#include "data/TillList.h"
#include "workbench/GridRows.h"
#include "workbench/SettingsWorkbench.h"

#include <QString>
#include <optional>

namespace tamrik {

// Why a till of the working till list gets no new file.
enum class NotSent {
    FetchFailed,      // its settings could not be fetched
    NothingRead,      // its fetch added no row: a file from the table would be built from nothing
    FilterHidesAll,   // the grid's column filter shows none of its rows
    FilterHidesSome,  // ... only some of them: the file would lose the rest
    UpdateStopped,    // an earlier till's failure ended the update
    Unreadable,       // its file did not read cleanly in its encoding: the rows are not the till's text
    Unchanged,        // it would see exactly what it will see next: a file would only replace
                      // whatever the till changes before it takes the file up
};

// Whether a till whose new file would change nothing it sees is sent one
// all the same (a person who means to rewrite the files).
enum class UnchangedTills { Skip, Send };

// Whether the update may send the till a new file: empty when it may. A
// filter that shows all of a till's rows or none of them chooses which tills
// are sent; a till it shows only in part is never sent a partial file.
std::optional<NotSent> whyNotSent(const SettingsWorkbench& workbench, const GridRows& grid,
                                  const TillRow& till, UnchangedTills unchanged = UnchangedTills::Skip);

// Whether the till's rows ask it to see exactly what it sees in the file they
// were read from (or the file this tool sent it since).
bool asksNoChange(const SettingsWorkbench& workbench, const TillRow& till);

// The reason as the log and the review say it ("autofilteret viser ...").
QString notSentReason(NotSent why);

// The log line "Sendt ny TamrikPOS.ini fil avd. %1 kasse %2" (the department
// as stored, the till trimmed), for an update and a restore alike.
QString sentLine(const TillRow& till);

// The log line "Ikke sendt ny TamrikPOS.ini fil avd. %1 kasse %2" (the
// department as stored, the till trimmed), followed by the reason when given,
// and the detail after it (what could not be read).
QString notSentLine(const TillRow& till, std::optional<NotSent> why = std::nullopt,
                    const QString& detail = {});

}  // namespace tamrik
