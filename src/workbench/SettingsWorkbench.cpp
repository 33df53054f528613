#include "workbench/SettingsWorkbench.h"

#include "support/Text.h"
#include "workbench/SeenSettings.h"
#include "workbench/SettingsFileParser.h"

#include <QSet>
#include <algorithm>

namespace tamrik {

SettingsWorkbench::SettingsWorkbench() {
    memInnstilling_.setFilterRule(this);
    memInnstilling_.setAfterPost([this] { memInnstillingAfterPost(); });
}

SettingsWorkbench::~SettingsWorkbench() { memInnstilling_.setFilterRule(nullptr); }

void SettingsWorkbench::showOnlyChangedLines(bool on) {
    visKunEndredeLinjer_ = on;
    memInnstilling_.setFiltered(on);
}

void SettingsWorkbench::showOnlyChangedLinesKeepingTheRow(bool on) {
    const DisplaySuspension oneRefresh(memInnstilling_);
    const SavedPosition theirRow(memInnstilling_);
    showOnlyChangedLines(on);
}

bool SettingsWorkbench::memInnstillingFilterRecord(const SettingsRow& row) const {
    if (fInnstillingFiltered_) {
        // Both till numbers trimmed; letter case counts.
        const TillRow& till = memKasse_.current();
        return row.Ik_Ku_Id == till.Ik_Ku_Id &&
               text::trimmed(row.Ik_Kassenummer()) == text::trimmed(till.Ik_Kassenummer);
    }
    if (visKunEndredeLinjer_) return row.Endret || row.handlingCode() == HandlingFjern;
    return true;
}

std::optional<TillKey> SettingsWorkbench::onlyTill() const {
    if (!fInnstillingFiltered_) return std::nullopt;
    return memKasse_.current().key();
}

bool SettingsWorkbench::SettingExists(const QString& type, const QString& seksjon, const QString& navn) {
    if (!memInnstilling_.hasCurrent()) return false;
    const SettingsRow& current = memInnstilling_.current();
    // The search looks at every row, so it moves nothing; the current row
    // stays as it was.
    return memInnstilling_.findKey(current.Ik_Ku_Id, current.Ik_Kassenummer(), type, seksjon, navn) != 0;
}

void SettingsWorkbench::markNotRead(const TillRow& till, NotRead why) { notRead_.insert(till.key(), why); }

std::optional<SettingsWorkbench::NotRead> SettingsWorkbench::notRead(const TillRow& till) const {
    if (notRead_.isEmpty()) return std::nullopt;
    const auto it = notRead_.constFind(till.key());
    if (it == notRead_.cend()) return std::nullopt;
    return *it;
}

std::optional<QString> SettingsWorkbench::unreadable(const TillKey& till) const {
    const auto it = unreadable_.constFind(till);
    if (it == unreadable_.cend()) return std::nullopt;
    return *it;
}

std::optional<TillState> SettingsWorkbench::tillState(const TillKey& till) const {
    const auto it = tillStates_.constFind(till);
    if (it == tillStates_.cend()) return std::nullopt;
    return *it;
}

bool SettingsWorkbench::hasUnsentChanges() const {
    // Most rows carry no action: only the tills with one are compared.
    QSet<TillKey> acting;
    memInnstilling_.forEachRow([&acting](const SettingsRow& row) {
        if (row.handlingCode() != HandlingIngenEndring) acting.insert(row.till());
    });
    for (const TillKey& till : std::as_const(acting))
        if (asksForChanges(till)) return true;
    return false;
}

bool SettingsWorkbench::asksForChanges(const TillKey& till) const {
    std::vector<const SettingsRow*> rows;
    for (int recId : memInnstilling_.rowsOfTill(till)) rows.push_back(memInnstilling_.findByRecId(recId));
    const TillBase* base = fetchedFiles_.of(till);
    if (!base)
        return std::any_of(rows.begin(), rows.end(), [](const SettingsRow* row) {
            return row->handlingCode() != HandlingIngenEndring;
        });
    return SeenSettings::ofFile(base->lines.unpacked())
        .firstDifference(SeenSettings::askedBy(rows))
        .has_value();
}

QString SettingsWorkbench::tillNote(const TillKey& till) const {
    QStringList notes;
    if (const auto problem = unreadable(till)) notes << *problem;
    if (outdated(till)) notes << QString::fromUtf8(kOutdatedText);
    const std::optional<TillState> state = tillState(till);
    // Once the till has published since, nothing waits any more.
    const bool waits = !state || state->kind == TillStateKind::Waiting;
    if (const auto since = fetchedFiles_.waitingSince(till); since && waits)
        notes << waitingSinceText(*since);
    if (state && !waits) notes << tillStateName(state->kind);
    return notes.join(QStringLiteral(", "));
}

namespace {

// Each row a till's settings file gives, in file order.
// Section and setting names are shared through `names`, values through `values`.
template <typename Lines, typename Take>
void forEachRowOfFile(const TillRow& till, const Lines& lines, TextInterner& names, TextInterner& values,
                      Take take) {
    const SettingsFileParser file(lines);
    // One owner for all the till's rows.
    const SharedRowOwner owner = rowOwnerOf(till, typeTamrikPosIni());
    const std::vector<SettingsFileParser::Section>& sections = file.sections();
    for (size_t i = 0; i < sections.size(); ++i) {
        const SettingsFileParser::Section& section = sections[i];
        // A later block of a section reads as its first block.
        const bool repeated = section.linesOf != int(i);
        const QString& sectionName = names.intern(section.name);
        for (const SettingLine& line : file.linesOf(section)) {
            // Lines without "=", and setting lines commented out with a
            // leading "#" or "//", give no row.
            if (!line.hasEquals()) continue;
            if (line.first() == u'#' || line.first() == u'/') continue;
            SettingsRow row = newRowOf(owner, till.Ik_Ku_Id, sectionName, names.intern(line.nameView()));
            row.GammelVerdi = values.intern(line.valueView());
            row.Handling = HandlingIngenEndring;
            row.inRepeatedSection = repeated;
            take(std::move(row));
        }
    }
}

}  // namespace

int SettingsWorkbench::LoadSettingsRows(const QString& avdelingsnummer, const QString& kassenummer,
                                        const QStringList& lines) {
    return loadRows(avdelingsnummer, kassenummer, lines);
}

int SettingsWorkbench::LoadSettingsRows(const QString& avdelingsnummer, const QString& kassenummer,
                                        const PackedLines& lines) {
    return loadRows(avdelingsnummer, kassenummer, lines);
}

template <typename Lines>
int SettingsWorkbench::loadRows(const QString& avdelingsnummer, const QString& kassenummer,
                                const Lines& lines) {
    DisplaySuspension suspension(memInnstilling_);

    // Staying on the current till when it already is the one asked for keeps
    // two tills with equal numbers from sending the fetch loop back.
    if (!memKasse_.currentIs(avdelingsnummer, kassenummer) && !memKasse_.locate(avdelingsnummer, kassenummer))
        return 0;

    int added = 0;
    boundSharedValues();
    forEachRowOfFile(memKasse_.current(), lines, names_, values_, [&](SettingsRow&& row) {
        memInnstilling_.appendRow(std::move(row));
        ++added;
    });
    return added;
}

void SettingsWorkbench::showSentFiles(const std::vector<SentFile>& sent) {
    if (sent.empty()) return;
    std::vector<TillKey> tills;
    tills.reserve(sent.size());
    for (const SentFile& file : sent) tills.push_back(file.till.key());
    memInnstilling_.replaceRowsOfTills(tills, [&](size_t i) {
        boundSharedValues();
        std::vector<SettingsRow> rows;
        forEachRowOfFile(sent[i].till, sent[i].lines, names_, values_,
                         [&rows](SettingsRow&& row) { rows.push_back(std::move(row)); });
        return rows;
    });
}

void SettingsWorkbench::boundSharedValues() {
    // The rows keep the strings they were given; only the sharing of texts
    // that may no longer be in any row starts afresh.
    if (values_.size() > kMostSharedValues) values_ = TextInterner();
}

}  // namespace tamrik
