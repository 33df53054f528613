#pragma once

#include "workbench/Compliance.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace tamrik {

// The counts of one policy at one check.
struct ComplianceEntry {
    QDateTime time;
    QString policy;
    ComplianceCounts counts;
};

// The counts of every check, kept in the application folder
// ("Samsvarslogg.csv": time, policy, compliant, not_compliant, pending,
// unknown), so a person can see the trend. The file is rewritten whole at
// each append: a crash or a full disk never leaves half a line.
class ComplianceLog {
public:
    static constexpr const char* kFileName = "Samsvarslogg.csv";

    explicit ComplianceLog(const QString& applicationFolder);

    void append(const QDateTime& time, const std::vector<PolicyReport>& reports);
    // Every entry, oldest first; a line that cannot be read is skipped, and
    // a file that is not such CSV gives none.
    std::vector<ComplianceEntry> entries() const;

    const QString& filePath() const { return path_; }

private:
    QString path_;
};

}  // namespace tamrik
