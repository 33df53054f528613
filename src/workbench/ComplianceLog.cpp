#include "workbench/ComplianceLog.h"

#include "support/AtomicFile.h"
#include "support/CsvRecords.h"

#include <QFile>

namespace tamrik {

namespace {

enum Column { ColTime, ColPolicy, ColCompliant, ColNotCompliant, ColPending, ColUnknown, ColumnCount };
const CsvColumn kColumns[ColumnCount] = {{"time", true},          {"policy", true},  {"compliant", true},
                                         {"not_compliant", true}, {"pending", true}, {"unknown", true}};

QByteArray csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

}  // namespace

ComplianceLog::ComplianceLog(const QString& applicationFolder)
    : path_(applicationFolder + QLatin1String(kFileName)) {}

void ComplianceLog::append(const QDateTime& time, const std::vector<PolicyReport>& reports) {
    QByteArray bytes;
    {
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    if (bytes.isEmpty()) bytes = "time,policy,compliant,not_compliant,pending,unknown\n";
    if (!bytes.endsWith('\n')) bytes += '\n';
    const QByteArray when = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate).toUtf8();
    for (const PolicyReport& report : reports) {
        const ComplianceCounts counts = report.counts();
        bytes += when + ',' + csvField(report.policy->name) + ',' + QByteArray::number(counts.compliant) +
                 ',' + QByteArray::number(counts.notCompliant) + ',' + QByteArray::number(counts.pending) +
                 ',' + QByteArray::number(counts.unknown) + '\n';
    }
    writeFileAtomically(path_, bytes);
}

std::vector<ComplianceEntry> ComplianceLog::entries() const {
    std::vector<ComplianceEntry> entries;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    try {
        const CsvTable table = CsvTable::parse(file.readAll(), kColumns, QLatin1String(kFileName));
        for (size_t r = 0; r < table.size(); ++r) {
            ComplianceEntry entry;
            entry.time = QDateTime::fromString(table.field(r, ColTime), Qt::ISODate);
            entry.policy = table.field(r, ColPolicy);
            bool ok[4] = {};
            entry.counts.compliant = table.field(r, ColCompliant).toInt(&ok[0]);
            entry.counts.notCompliant = table.field(r, ColNotCompliant).toInt(&ok[1]);
            entry.counts.pending = table.field(r, ColPending).toInt(&ok[2]);
            entry.counts.unknown = table.field(r, ColUnknown).toInt(&ok[3]);
            if (entry.time.isValid() && ok[0] && ok[1] && ok[2] && ok[3]) entries.push_back(std::move(entry));
        }
    } catch (const CsvError&) {
        // A file mended by hand into something else: no trend rather than no check.
    }
    return entries;
}

}  // namespace tamrik
