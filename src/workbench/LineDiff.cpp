#include "workbench/LineDiff.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace tamrik {

namespace {

using Op = DiffOp;
using Edit = LineEdit;

// The edit script turning from[fb, fe) into to[tb, te).
void diffMiddle(const QStringList& from, const QStringList& to, int fb, int fe, int tb, int te,
                std::vector<Edit>& out) {
    const int n = fe - fb;
    const int m = te - tb;
    if (qint64(n) * qint64(m) > kMaxDiffCells) {
        for (int i = fb; i < fe; ++i) out.push_back({Op::Removed, i, tb});
        for (int j = tb; j < te; ++j) out.push_back({Op::Added, fe, j});
        return;
    }
    // Each line as a number, equal lines alike: the table compares every
    // pair of lines, and numbers compare far faster than text.
    QHash<QStringView, int> numbers;
    numbers.reserve(n + m);
    const auto numberOf = [&numbers](QStringView line) {
        const auto known = numbers.constFind(line);
        return known != numbers.cend() ? *known : *numbers.insert(line, int(numbers.size()));
    };
    std::vector<int> a(static_cast<size_t>(n));
    std::vector<int> b(static_cast<size_t>(m));
    for (int i = 0; i < n; ++i) a[size_t(i)] = numberOf(from[fb + i]);
    for (int j = 0; j < m; ++j) b[size_t(j)] = numberOf(to[tb + j]);
    // lcs[i][j]: length of the longest common subsequence of the suffixes.
    std::vector<int> lcs(size_t(n + 1) * size_t(m + 1), 0);
    auto at = [&](int i, int j) -> int& { return lcs[size_t(i) * size_t(m + 1) + size_t(j)]; };
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            at(i, j) =
                a[size_t(i)] == b[size_t(j)] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    int i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[size_t(i)] == b[size_t(j)]) {
            out.push_back({Op::Same, fb + i++, tb + j++});
        } else if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            out.push_back({Op::Removed, fb + i++, tb + j});
        } else {
            out.push_back({Op::Added, fb + i, tb + j++});
        }
    }
}

QString range(int start, int count) {
    // A range of no lines names the line before it.
    if (count == 0) return QStringLiteral("%1,0").arg(start);
    if (count == 1) return QString::number(start + 1);
    return QStringLiteral("%1,%2").arg(start + 1).arg(count);
}

}  // namespace

std::vector<LineEdit> lineEdits(const QStringList& from, const QStringList& to) {
    std::vector<Edit> edits;
    int head = 0;
    const int common = int(std::min(from.size(), to.size()));
    while (head < common && from[head] == to[head]) ++head;
    int tail = 0;
    while (tail < common - head && from[from.size() - 1 - tail] == to[to.size() - 1 - tail]) ++tail;
    for (int k = 0; k < head; ++k) edits.push_back({Op::Same, k, k});
    diffMiddle(from, to, head, int(from.size()) - tail, head, int(to.size()) - tail, edits);
    for (int k = tail; k > 0; --k) edits.push_back({Op::Same, int(from.size()) - k, int(to.size()) - k});
    return edits;
}

QStringList unifiedDiff(const QStringList& from, const QStringList& to, const QString& fromName,
                        const QString& toName, int context) {
    const std::vector<Edit> edits = lineEdits(from, to);

    QStringList out;
    const int total = int(edits.size());
    int e = 0;
    while (e < total) {
        while (e < total && edits[size_t(e)].op == Op::Same) ++e;
        if (e == total) break;
        // A hunk: from `context` lines before this change to `context`
        // lines after the last change closer than 2 * context to the next.
        const int begin = std::max(0, e - context);
        int end = e;
        for (;;) {
            while (end < total && edits[size_t(end)].op != Op::Same) ++end;
            int same = 0;
            while (end + same < total && edits[size_t(end + same)].op == Op::Same) ++same;
            if (end + same < total && same <= 2 * context) {
                end += same;
                continue;
            }
            end = std::min(total, end + context);
            break;
        }
        if (out.isEmpty()) out << QStringLiteral("--- ") + fromName << QStringLiteral("+++ ") + toName;
        const Edit& first = edits[size_t(begin)];
        int fromCount = 0, toCount = 0;
        QStringList body;
        for (int k = begin; k < end; ++k) {
            const Edit& ed = edits[size_t(k)];
            switch (ed.op) {
                case Op::Same:
                    body << u' ' + from[ed.fromLine];
                    ++fromCount;
                    ++toCount;
                    break;
                case Op::Removed:
                    body << u'-' + from[ed.fromLine];
                    ++fromCount;
                    break;
                case Op::Added:
                    body << u'+' + to[ed.toLine];
                    ++toCount;
                    break;
            }
        }
        out << QStringLiteral("@@ -%1 +%2 @@")
                   .arg(range(first.fromLine, fromCount), range(first.toLine, toCount));
        out << body;
        e = end;
    }
    return out;
}

}  // namespace tamrik
