#include "workbench/SettingsFileWriter.h"

#include "data/TillFileNames.h"
#include "support/AtomicFile.h"
#include "support/CleanupOnExit.h"
#include "support/Error.h"
#include "support/Text.h"
#include "workbench/NotSent.h"
#include "workbench/SeenSettings.h"
#include "workbench/SettingText.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace tamrik {

QStringList buildSettingsFile(const std::vector<const SettingsRow*>& rowsInOrder,
                              const QDateTime& writtenAt) {
    QStringList lines;
    lines << QStringLiteral("// TamrikPOS.ini oppdatert fra TamrikPosManager %1")
                 .arg(text::formatDateTime(QLatin1String(text::kFileHeaderTimePattern), writtenAt));

    // Table order decides which row speaks for a setting and how a section
    // is spelt: the till's own first entry comes first there.
    std::vector<const SettingsRow*> inTableOrder = rowsInOrder;
    std::sort(inTableOrder.begin(), inTableOrder.end(),
              [](const SettingsRow* a, const SettingsRow* b) { return a->RecId < b->RecId; });
    const std::vector<const SettingsRow*> decidingRows = SeenSettings::decidingRows(inTableOrder);
    // The deciding rows by the key the till reads them under: a row of each
    // type may give a setting a line of its own, in table order.
    SettingKeyIndex settingOf;                 // positions in `linesOf`
    std::vector<std::vector<size_t>> linesOf;  // per setting: positions in `decidingRows`
    const auto settingTexts = [&decidingRows, &linesOf](int i) {
        const SettingsRow& first = *decidingRows[linesOf[size_t(i)].front()];
        return SettingKeyIndex::Texts{first.Seksjon, first.Navn};
    };
    for (size_t d = 0; d < decidingRows.size(); ++d) {
        bool added = false;
        const int i =
            settingOf.findOrAdd(decidingRows[d]->Seksjon, decidingRows[d]->Navn, settingTexts, added);
        if (added) linesOf.emplace_back();
        linesOf[size_t(i)].push_back(d);
    }
    // Sections by name whatever the letter case (keyed with an empty setting
    // name), spelt as the till's first row of each spells it.
    SettingKeyIndex sectionOf;
    std::vector<QStringView> spellings;
    const auto sectionTexts = [&spellings](int i) {
        return SettingKeyIndex::Texts{spellings[size_t(i)], {}};
    };
    for (const SettingsRow* row : inTableOrder) {
        if (text::trimmedView(row->Navn).isEmpty()) continue;
        bool added = false;
        sectionOf.findOrAdd(row->Seksjon, {}, sectionTexts, added);
        if (added) spellings.push_back(text::trimmedView(row->Seksjon));
    }

    // One block per section name whatever its letter case: the till reads
    // only the first block of a name. Blocks and their settings come in the
    // order their first rows are walked.
    struct Block {
        QString heading;
        QStringList settings;
    };
    std::vector<Block> blocks;
    std::vector<int> blockOf(spellings.size(), -1);  // per section
    std::vector<bool> written(linesOf.size(), false);
    const QString till = rowsInOrder.empty() ? QString()
                                             : tillInMessages(rowsInOrder.front()->Ik_Avdelingsnummer(),
                                                              rowsInOrder.front()->Ik_Kassenummer());
    for (const SettingsRow* row : rowsInOrder) {
        const QString navn = text::trimmed(row->Navn);
        if (navn.isEmpty()) continue;

        const int section = sectionOf.find(row->Seksjon, {}, sectionTexts);
        int& block = blockOf[size_t(section)];
        if (block < 0) {
            requireOneLine(till, spellings[size_t(section)].toString(), navn, QString());
            block = int(blocks.size());
            QString heading = QStringLiteral("[");
            heading.append(spellings[size_t(section)]).append(u']');
            blocks.push_back({std::move(heading), {}});
        }
        const int setting = settingOf.find(row->Seksjon, navn, settingTexts);
        if (written[size_t(setting)]) continue;
        written[size_t(setting)] = true;
        for (size_t d : linesOf[size_t(setting)]) {
            const SettingsRow& deciding = *decidingRows[d];
            const std::optional<QString> value = SeenSettings::askedValue(deciding);
            requireOneLine(till, deciding.Seksjon, text::trimmed(deciding.Navn), value.value_or(QString()));
            if (value) blocks[size_t(block)].settings << text::trimmed(deciding.Navn) + u'=' + *value;
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) lines << QString();
        lines << blocks[i].heading << blocks[i].settings;
    }
    return lines;
}

QString localCopyFileName(const QString& avdelingsnummer, const QString& kassenummer) {
    return QStringLiteral("TamrikPOS_%1.ini").arg(tillFileKey(avdelingsnummer, kassenummer));
}

SettingsFileWriter::SettingsFileWriter(SettingsWorkbench& workbench, GridRows& grid, ActivityLog& log,
                                       QString applicationFolder, const Clock& clock)
    : wb_(workbench),
      grid_(grid),
      log_(log),
      applicationFolder_(std::move(applicationFolder)),
      clock_(clock) {}

std::optional<std::vector<const SettingsRow*>> tillRowsInFileOrder(SettingsWorkbench& workbench,
                                                                   const GridRows& grid,
                                                                   const TillRow& till) {
    // The table's till filter admits the current till of the working till
    // list: that till is made current here, whatever the caller stood on.
    TillList& tills = workbench.memKasse();
    if (!(tills.position() >= 0 && tills.current().key() == till.key()))
        for (int i = 0; i < tills.count(); ++i)
            if (tills.at(i).key() == till.key()) {
                tills.moveTo(i);
                break;
            }
    if (tills.position() < 0 || !(tills.current().key() == till.key())) return std::nullopt;
    // Only that till's rows while its file is built; the table's
    // filter follows "Vis kun linjer med endringer" again afterwards, in
    // every case (only a closed table refuses, and then there is nothing to
    // show).
    workbench.setInnstillingFiltered(true);
    workbench.memInnstilling().setFiltered(true);
    const CleanupOnExit showAllTillsAgain([&workbench] {
        workbench.setInnstillingFiltered(false);
        workbench.memInnstilling().setFiltered(workbench.onlyChangedLinesShown());
    });
    // In the order the files are written, without touching the person's sort.
    std::vector<const SettingsRow*> rows;
    for (int recId : grid.fileOrder())
        if (const SettingsRow* row = workbench.memInnstilling().findByRecId(recId)) rows.push_back(row);
    return rows;
}

std::optional<QStringList> tillFileOf(const std::vector<const SettingsRow*>& rowsInOrder,
                                      const QDateTime& writtenAt) {
    QStringList lines = buildSettingsFile(rowsInOrder, writtenAt);
    // The header alone would replace the till's whole configuration with nothing.
    if (lines.size() < 2) return std::nullopt;
    return lines;
}

std::optional<QStringList> buildTillFile(SettingsWorkbench& workbench, const GridRows& grid,
                                         const TillRow& till, const QDateTime& writtenAt) {
    const auto rows = tillRowsInFileOrder(workbench, grid, till);
    if (!rows) return std::nullopt;
    return tillFileOf(*rows, writtenAt);
}

TillFile::TillFile(const TillRow& till, QStringList lines, SeenSettings asked)
    : till_(tillInMessages(till.Ik_Avdelingsnummer, till.Ik_Kassenummer)),
      lines_(std::move(lines)),
      asked_(std::move(asked)) {}

void TillFile::checkReadBack(const QStringList& readBack) const {
    const SeenSettings seen = SeenSettings::ofFile(readBack);
    if (const std::optional<QString> difference = seen.firstDifference(asked_))
        throw Error(
            QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kontrollen før sending fant at "
                           "innstillingen %2")
                .arg(till_, *difference));
}

SettingsFileWriter::Outcome SettingsFileWriter::prepare(const TillRow& till, UnchangedTills unchanged) {
    // Not from an empty table, never a partial file through the grid's
    // filter, and none that would change nothing.
    if (const auto why = whyNotSent(wb_, grid_, till, unchanged)) return {std::nullopt, why};
    // The update shows the order it writes in: sorted by section and name.
    grid_.sortBySectionAndName();
    std::optional<QStringList> lines = buildTillFile(wb_, grid_, till, clock_.now());
    if (!lines) return {};
    const SettingsTable& table = wb_.memInnstilling();
    std::vector<const SettingsRow*> tillRows;
    for (int recId : table.rowsOfTill(till.key())) tillRows.push_back(table.findByRecId(recId));
    return {TillFile(till, std::move(*lines), SeenSettings::askedBy(tillRows)), std::nullopt};
}

void SettingsFileWriter::recordSent(const TillRow& till) const {
    // The department as stored, the till trimmed.
    log_.AddToLog(sentLine(till), false);
}

void SettingsFileWriter::recordNotSent(const TillRow& till, std::optional<NotSent> why) const {
    // A till held back for text that could not be read needs a person: an error line.
    if (why == NotSent::Unreadable) {
        log_.AddToLog(notSentLine(till, why, wb_.unreadable(till).value_or(QString())), true);
        return;
    }
    log_.AddToLog(notSentLine(till, why), false);
}

void saveLocalCopy(const QString& applicationFolder, const TillRow& till, const QByteArray& bytes) {
    const QString folder = applicationFolder + QStringLiteral("IniFiles/");
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Kan ikke opprette mappen %1").arg(folder));
    // Written whole or not at all: a crash or a full disk never leaves half a
    // copy, nor an empty one in place of the last good one.
    writeFileAtomically(folder + localCopyFileName(till.Ik_Avdelingsnummer, till.Ik_Kassenummer), bytes);
}

}  // namespace tamrik
