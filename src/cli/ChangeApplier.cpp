#include "cli/ChangeApplier.h"

#include "data/TillNumbers.h"

namespace tamrik::cli {

namespace {

// "Ny verdi"'s dialog, answered by the change line.
class LineAnswer : public NewValuePrompt {
public:
    explicit LineAnswer(const ChangeLine& line) : line_(line) {}
    std::optional<NewValueAnswer> ask(const NewValueRequest&) override {
        return NewValueAnswer{line_.type, line_.section, line_.setting, line_.value, false};
    }

private:
    const ChangeLine& line_;
};

}  // namespace

ChangeApplier::ChangeApplier(SettingsWorkbench& workbench, HeadlessGridRows& grid)
    : wb_(workbench), grid_(grid), commands_(workbench) {}

std::vector<int> ChangeApplier::tillsOf(const ChangeLine& line) {
    TillList& tills = wb_.memKasse();
    std::vector<int> positions;
    for (tills.first(); !tills.eof(); tills.next()) {
        const TillRow& till = tills.current();
        if (wb_.notRead(till)) continue;
        if (line.till && !sameTillNumbers(till.Ik_Avdelingsnummer, till.Ik_Kassenummer, line.till->department,
                                          line.till->till))
            continue;
        positions.push_back(tills.position());
    }
    return positions;
}

void ChangeApplier::apply(const ChangeLine& line) {
    const std::vector<int> tills = tillsOf(line);
    if (tills.empty()) return;
    TillList& list = wb_.memKasse();
    auto tillAt = [&](int position) -> const TillRow& {
        list.moveTo(position);
        return list.current();
    };
    SettingsTable& table = wb_.memInnstilling();

    switch (line.action) {
        case ChangeAction::Set:
            setOnTill(tillAt(tills.front()), line);
            // The row just written is current: copy it to every other till.
            if (!line.till) commands_.copyValueToAll();
            break;
        case ChangeAction::SetExisting:
            if (line.till) {
                for (int position : tills) setExistingOnTill(tillAt(position), line);
                break;
            }
            // The first till that has the setting is the source.
            for (int position : tills) {
                const TillRow& till = tillAt(position);
                const std::vector<int> rows = existingRows(till, line);
                if (rows.empty()) continue;
                setExistingOnTill(till, line);
                table.moveTo(rows.front());
                commands_.copyValueToAllExisting();
                break;
            }
            break;
        case ChangeAction::Remove:
        case ChangeAction::Keep: {
            std::vector<int> selection;
            for (int position : tills) {
                const std::vector<int> rows = existingRows(tillAt(position), line);
                selection.insert(selection.end(), rows.begin(), rows.end());
            }
            grid_.select(std::move(selection));
            if (line.action == ChangeAction::Remove)
                commands_.deleteSelected(grid_);
            else
                commands_.doNotDeleteSelected(grid_);
            grid_.select({});
            break;
        }
    }
}

void ChangeApplier::setOnTill(const TillRow& till, const ChangeLine& line) {
    SettingsTable& table = wb_.memInnstilling();
    const TillKey key = till.key();
    if (const int recId = table.findKey(key.kuId, key.kassenummer, line.type, line.section, line.setting)) {
        writeNewValue(recId, line.value);
        return;
    }
    // "Ny verdi" on a row of this till: it adds the setting to the row's till.
    // A till without rows is never one of the line's tills (no settings were
    // read from it), so there is always a row to start from.
    const int first = table.firstRowOfTill(key);
    if (first == 0) return;
    table.moveTo(first);
    LineAnswer answer(line);
    commands_.newValue(answer);
}

std::vector<int> ChangeApplier::existingRows(const TillRow& till, const ChangeLine& line) const {
    // The till finds a setting whatever its letter case: so does this.
    return wb_.memInnstilling().rowsWithSetting(till.key(), line.type, line.section, line.setting);
}

void ChangeApplier::setExistingOnTill(const TillRow& till, const ChangeLine& line) {
    for (int recId : existingRows(till, line)) writeNewValue(recId, line.value);
}

void ChangeApplier::writeNewValue(int recId, const QString& value) {
    SettingsTable& table = wb_.memInnstilling();
    table.moveTo(recId);
    table.edit();
    table.setNyVerdi(value);
    table.post();
}

}  // namespace tamrik::cli
