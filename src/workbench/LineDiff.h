#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tamrik {

// One step of turning one list of lines into another.
enum class DiffOp { Same, Removed, Added };
struct LineEdit {
    DiffOp op;
    int fromLine;  // index into `from` (Same, Removed)
    int toLine;    // index into `to` (Same, Added)
};

// The steps from a longest common subsequence of whole lines (exact
// comparison), under the same size bound as unifiedDiff().
std::vector<LineEdit> lineEdits(const QStringList& from, const QStringList& to);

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

// How many lines unifiedDiff() would show as added and as removed, worked
// out without the diff itself: when only the counts are wanted, far faster.
struct LineChangeCounts {
    int added = 0;
    int removed = 0;
    bool none() const { return added == 0 && removed == 0; }
};
LineChangeCounts lineChangeCounts(const QStringList& from, const QStringList& to);

}  // namespace tamrik
