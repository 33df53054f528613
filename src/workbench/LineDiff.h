#pragma once

#include <QString>
#include <QStringList>

namespace tamrik::cli {

// A unified diff of two texts given as lines, from a longest common
// subsequence of whole lines (exact comparison: nothing is ignored), with
// `context` unchanged lines around each change. Empty when the texts are equal.
//
// Above kMaxCells line pairs left after the common head and tail are taken
// off, the middle is shown as removed and added whole instead of matched:
// still a correct diff, only not the shortest.
QStringList unifiedDiff(const QStringList& from, const QStringList& to, const QString& fromName,
                        const QString& toName, int context = 3);

inline constexpr qint64 kMaxDiffCells = 16'000'000;

}  // namespace tamrik::cli
