#include "workbench/EditingCommands.h"

#include "support/CleanupOnExit.h"
#include "support/Text.h"
#include "workbench/SettingText.h"

namespace tamrik {

namespace {

// Shows every row while a command searches and walks, so that rows hidden by
// the changed-lines view are found instead of being added a second time. The
// filter is switched on again when the returned guard ends, which works the
// admitted rows out afresh: rows the command changed show up in the view
// when they now pass.
auto showAllRows(SettingsTable& table) {
    const bool wasFiltered = table.filtered();
    if (wasFiltered) table.setFiltered(false);
    return CleanupOnExit([&table, wasFiltered] {
        if (wasFiltered) table.setFiltered(true);
    });
}

// Stored text, trimmed, equals wanted exactly (letter case counts).
// As the till reads a setting: stored values trimmed, letter case ignored.
bool trimmedEquals(QStringView stored, QStringView wanted) {
    return text::equalsIgnoringCase(text::trimmedView(stored), wanted);
}

// Belongs to the source till: same Ik_Ku_Id, same trimmed till number
// (letter case counts).
bool sameTill(int kuId, const QString& kassenummer, int sourceKuId, const QString& sourceKassenummer) {
    return kuId == sourceKuId && text::trimmedView(kassenummer) == text::trimmedView(sourceKassenummer);
}

}  // namespace

KeyExistsError::KeyExistsError()
    : Error(QStringLiteral("Verdien blir ikke lagt til, fordi denne nøkkelen finnes fra før")) {}

EditingCommands::Source EditingCommands::sourceOf(const SettingsRow& row) {
    Source s;
    s.kuId = row.Ik_Ku_Id;
    s.kassenummer = row.Ik_Kassenummer();
    s.type = row.Type();
    s.seksjon = row.Seksjon;
    s.navn = row.Navn;
    s.copyValue = row.Endret ? row.NyVerdi.value_or(QString()) : row.GammelVerdi;
    return s;
}

// --- marking -----------------------------------------------------------------

void EditingCommands::deleteSelected(const GridRows& grid) { markSelected(grid, HandlingFjern); }

void EditingCommands::doNotDeleteSelected(const GridRows& grid) { markSelected(grid, HandlingIngenEndring); }

void EditingCommands::markSelected(const GridRows& grid, int handling) {
    SettingsTable& table = wb_.memInnstilling();
    DisplaySuspension suspension(table);
    SavedPosition position(table);

    const std::vector<int> selected = grid.selectedRecIds();  // taken once
    for (int recId : selected) {
        // The grid selects only rows it shows; a row it can no longer focus
        // is left alone rather than marking whichever row is current.
        if (!table.moveTo(recId)) continue;
        table.edit();
        table.setHandling(handling);
        table.post();
    }
}

// --- copying -------------------------------------------------------------------

void EditingCommands::copyValueToAll() {
    SettingsTable& table = wb_.memInnstilling();
    // Without a source row every till would get a setting without section
    // and name: nothing to copy.
    if (!table.hasCurrent()) return;
    copyToAll(sourceOf(table.current()));
}

void EditingCommands::copyToAll(const Source& source) {
    SettingsTable& table = wb_.memInnstilling();
    DisplaySuspension suspension(table);
    SavedPosition position(table);
    const auto allRows = showAllRows(table);

    TillList& tills = wb_.memKasse();
    for (tills.first(); !tills.eof(); tills.next()) {
        const TillRow& till = tills.current();
        if (sameTill(till.Ik_Ku_Id, till.Ik_Kassenummer, source.kuId, source.kassenummer)) continue;
        // No settings were read from it: one copied row would become its whole file.
        if (wb_.notRead(till)) continue;

        if (table.locateKey(till.Ik_Ku_Id, text::trimmed(till.Ik_Kassenummer), source.type, source.seksjon,
                            source.navn)) {
            table.edit();  // the found row keeps its own spelling of the key
            table.setNyVerdi(source.copyValue);
            table.post();
        } else {
            // Spelt as the till spells the section, so that its file keeps
            // one block for it.
            SettingsRow row = newRowOfTill(till, source.type,
                                           table.sectionSpelling(till.key(), source.seksjon), source.navn);
            row.NyVerdi = source.copyValue;
            table.appendRow(std::move(row));
        }
    }
}

void EditingCommands::copyValueToAllExisting() {
    SettingsTable& table = wb_.memInnstilling();
    if (!table.hasCurrent()) return;
    const Source source = sourceOf(table.current());

    DisplaySuspension suspension(table);
    SavedPosition position(table);
    const auto allRows = showAllRows(table);

    // Walks every row in table order, but reads them in place and moves the
    // current row only to those it changes. With every row shown no post can
    // drop a row, so the indexes stay put.
    for (int i = 0; i < table.count(); ++i) {
        const SettingsRow& row = table.rowAt(i);
        if (sameTill(row.Ik_Ku_Id, row.Ik_Kassenummer(), source.kuId, source.kassenummer)) continue;
        // The name differs most often: it is compared first.
        if (!trimmedEquals(row.Navn, source.navn) || !trimmedEquals(row.Seksjon, source.seksjon) ||
            !trimmedEquals(row.Type(), source.type))
            continue;
        table.moveTo(row.RecId);
        table.edit();
        table.setNyVerdi(source.copyValue);
        table.post();
    }
}

// --- new value -------------------------------------------------------------------

void EditingCommands::newValue(NewValuePrompt& prompt) {
    SettingsTable& table = wb_.memInnstilling();
    const SettingsRow current = table.current();

    NewValueRequest request;
    request.departmentLabel = text::trimmed(current.Ik_Avdelingsnummer()) + u' ' + current.Ku_Adresse1();
    request.tillLabel = current.Ik_Kassenummer();
    std::optional<NewValueAnswer> answer = prompt.ask(request);
    if (!answer) return;
    // Trimmed as the writer writes them: blanks around "Kasse " would pass
    // the key search and give the till a second, unread line.
    answer->section = text::trimmed(answer->section);
    answer->setting = text::trimmed(answer->setting);
    answer->value = text::trimmed(answer->value);
    requireOneLine(tillInMessages(current.Ik_Avdelingsnummer(), current.Ik_Kassenummer()), answer->section,
                   answer->setting, answer->value);

    // Every row is searched, hidden or not.
    if (wb_.SettingExists(answer->type, answer->section, answer->setting)) throw KeyExistsError();
    const QString seksjon = table.sectionSpelling(current.till(), answer->section);

    DisplaySuspension suspension(table);
    SettingsRow row = newRowOfTill(current, answer->type, seksjon, answer->setting);
    row.NyVerdi = answer->value;
    const int newRecId = table.appendRow(std::move(row));
    if (!answer->allTills) return;

    // The new row is the source, even if a filter keeps it from being current.
    const SettingsRow* added = table.findByRecId(newRecId);
    Q_ASSERT(added != nullptr);
    copyToAll(sourceOf(*added));
}

}  // namespace tamrik
