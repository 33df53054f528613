#include "workbench/SettingsFileWriter.h"

#include "support/AtomicFile.h"
#include "support/Error.h"
#include "support/Text.h"

#include <QDir>
#include <optional>

namespace tamrik {

namespace {

// The setting line a row writes, if any.
std::optional<QString> settingLine(const SettingsRow& row, const QString& navn) {
    switch (row.handlingCode()) {
        case HandlingIngenEndring: return navn + u'=' + text::trimmed(row.GammelVerdi);
        case HandlingEndre: {
            const QString value = text::trimmed(row.NyVerdi.value_or(QString()));
            if (value.isEmpty()) return std::nullopt;
            return navn + u'=' + value;
        }
        default: return std::nullopt;
    }
}

// Restores the table after the writer, in every case.
class WriterCleanup {
public:
    explicit WriterCleanup(SettingsWorkbench& wb) : wb_(wb) {}
    ~WriterCleanup() {
        wb_.clearDirty();
        wb_.setInnstillingFiltered(false);
        try {
            wb_.memInnstilling().setFiltered(wb_.visKunEndredeLinjer());
        } catch (...) {
            // Only a closed table refuses, and then there is nothing to show.
        }
    }
    WriterCleanup(const WriterCleanup&) = delete;
    WriterCleanup& operator=(const WriterCleanup&) = delete;

private:
    SettingsWorkbench& wb_;
};

}  // namespace

QStringList buildSettingsFile(const std::vector<const SettingsRow*>& rowsInOrder, const QDateTime& writtenAt) {
    QStringList lines;
    lines << QStringLiteral("// TamrikPOS.ini oppdatert fra TamrikPosManager %1")
                 .arg(text::formatDateTime(text::kFileHeaderTimePattern, writtenAt));

    // No section and no name yet: kept apart from every real text, so that
    // no section or setting name can pass for "none".
    std::optional<QString> currentSection;
    std::optional<QString> previousName;
    bool sectionWritten = false;
    for (const SettingsRow* row : rowsInOrder) {
        const QString navn = text::trimmed(row->Navn);
        if (navn.isEmpty()) continue;
        const QString seksjon = text::trimmed(row->Seksjon);
        if (currentSection != seksjon) {
            previousName.reset();
            if (sectionWritten) lines << QString();
            lines << u'[' + seksjon + u']';
            sectionWritten = true;
            currentSection = seksjon;
        }
        if (previousName != navn)
            if (auto line = settingLine(*row, navn)) lines << *line;
        previousName = navn;
    }
    return lines;
}

namespace {

// "%" and the two hex digits of each UTF-8 byte of `text`.
QString percentEncoded(const QString& text) {
    QString out;
    for (const char byte : text.toUtf8()) out += u'%' + QString::number(uchar(byte), 16).rightJustified(2, u'0').toUpper();
    return out;
}

// A number as part of a file name, one-to-one: letters, digits, blanks,
// "-" and "." stay; every other character, "_" (the separator) and "%"
// included, becomes "%" and the hex of its UTF-8 bytes ("/" is "%2F"); a
// stray half of a surrogate pair becomes "%u" and its four hex digits.
QString fileNamePart(const QString& part) {
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c.isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate()) {
            const QString pair = part.mid(i++, 2);
            out += QChar::isLetterOrNumber(QChar::surrogateToUcs4(pair[0], pair[1])) ? pair : percentEncoded(pair);
        } else if (c.isSurrogate()) {
            out += QStringLiteral("%u") + QString::number(c.unicode(), 16).toUpper();
        } else if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'.') {
            out += c;
        } else {
            out += percentEncoded(QString(c));
        }
    }
    return out;
}

}  // namespace

QString localCopyFileName(const QString& avdelingsnummer, const QString& kassenummer) {
    return QStringLiteral("TamrikPOS_%1_%2.ini").arg(fileNamePart(avdelingsnummer), fileNamePart(kassenummer));
}

SettingsFileWriter::SettingsFileWriter(SettingsWorkbench& workbench, GridOrder& grid, ActivityLog& log,
                                       QString applicationFolder, std::function<QDateTime()> clock)
    : wb_(workbench),
      grid_(grid),
      log_(log),
      applicationFolder_(std::move(applicationFolder)),
      clock_(std::move(clock)) {}

void SettingsFileWriter::WriteTillSettings(TillFileStore& store) {
    WriterCleanup cleanup(wb_);
    const TillRow till = wb_.memKasse().current();

    // Only the current till's rows from here on.
    wb_.setInnstillingFiltered(true);
    wb_.memInnstilling().setFiltered(true);
    grid_.sortBySectionAndName();

    std::vector<const SettingsRow*> rows;
    for (int recId : grid_.displayOrder())
        if (const SettingsRow* row = wb_.memInnstilling().findByRecId(recId)) rows.push_back(row);
    const QStringList lines = buildSettingsFile(rows, clock_());

    const QString department = till.Ik_Avdelingsnummer;  // as stored
    const QString tillNumber = till.tillForMessages();
    if (lines.size() < 2) {
        log_.AddToLog(QStringLiteral("Ikke sendt ny TamrikPOS.ini fil avd. %1 kasse %2").arg(department, tillNumber),
                      false);
        return;
    }
    const QByteArray bytes = store.StoreSettingsFile(lines);
    saveLocalCopy(till, bytes);
    log_.AddToLog(QStringLiteral("Sendt ny TamrikPOS.ini fil avd. %1 kasse %2").arg(department, tillNumber), false);
}

void SettingsFileWriter::saveLocalCopy(const TillRow& till, const QByteArray& bytes) const {
    const QString folder = applicationFolder_ + QStringLiteral("IniFiles/");
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Kan ikke opprette mappen %1").arg(folder));
    // Written whole or not at all: a crash or a full disk never leaves half a
    // copy, nor an empty one in place of the last good one.
    writeFileAtomically(folder + localCopyFileName(till.Ik_Avdelingsnummer, till.Ik_Kassenummer), bytes);
}

}  // namespace tamrik
