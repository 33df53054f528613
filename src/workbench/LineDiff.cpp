#include "workbench/LineDiff.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <vector>

namespace tamrik {

namespace {

using Op = DiffOp;
using Edit = LineEdit;

// Each line of from[fb, fe) and to[tb, te) as a number, equal lines alike:
// comparing every pair of lines, numbers compare far faster than text.
struct NumberedLines {
    std::vector<int> from;
    std::vector<int> to;
    int symbols = 0;  // numbers run from 0 to symbols - 1
};
NumberedLines numbered(const QStringList& from, const QStringList& to, int fb, int fe, int tb, int te) {
    QHash<QStringView, int> numbers;
    numbers.reserve((fe - fb) + (te - tb));
    const auto numberOf = [&numbers](QStringView line) {
        const auto known = numbers.constFind(line);
        return known != numbers.cend() ? *known : *numbers.insert(line, int(numbers.size()));
    };
    NumberedLines lines;
    lines.from.reserve(size_t(fe - fb));
    lines.to.reserve(size_t(te - tb));
    for (int i = fb; i < fe; ++i) lines.from.push_back(numberOf(from[i]));
    for (int j = tb; j < te; ++j) lines.to.push_back(numberOf(to[j]));
    lines.symbols = int(numbers.size());
    return lines;
}

// The length of a longest common subsequence, 64 lines of `a` at a time
// (Hyyro's bit-parallel form of the table diffMiddle fills: a bit of `v` is
// 0 where the table's value steps up).
int commonLength(const std::vector<int>& a, const std::vector<int>& b, int symbols) {
    const size_t words = (a.size() + 63) / 64;
    if (words == 0 || b.empty()) return 0;
    std::vector<quint64> where(size_t(symbols) * words, 0);  // per number, the lines of `a` that have it
    for (size_t i = 0; i < a.size(); ++i) where[size_t(a[i]) * words + i / 64] |= quint64(1) << (i % 64);
    std::vector<quint64> v(words, ~quint64(0));
    for (const int line : b) {
        const quint64* match = &where[size_t(line) * words];
        quint64 carry = 0;
        for (size_t w = 0; w < words; ++w) {
            const quint64 u = v[w] & match[w];
            const quint64 sum = v[w] + u;
            const quint64 total = sum + carry;
            carry = quint64(sum < u) | quint64(total < sum);
            // v - u never borrows: u is part of v.
            v[w] = total | (v[w] & ~match[w]);
        }
    }
    int ones = 0;
    for (size_t w = 0; w + 1 < words; ++w) ones += std::popcount(v[w]);
    const size_t lastBits = a.size() - (words - 1) * 64;
    const quint64 lastMask = lastBits == 64 ? ~quint64(0) : (quint64(1) << lastBits) - 1;
    ones += std::popcount(v[words - 1] & lastMask);
    return int(a.size()) - ones;
}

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
    const auto [a, b, symbols] = numbered(from, to, fb, fe, tb, te);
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

namespace {

// The lines the two texts share at their start and at their end.
struct SameEnds {
    int head = 0;
    int tail = 0;
};
SameEnds sameEnds(const QStringList& from, const QStringList& to) {
    SameEnds ends;
    const int common = int(std::min(from.size(), to.size()));
    while (ends.head < common && from[ends.head] == to[ends.head]) ++ends.head;
    while (ends.tail < common - ends.head &&
           from[from.size() - 1 - ends.tail] == to[to.size() - 1 - ends.tail])
        ++ends.tail;
    return ends;
}

}  // namespace

std::vector<LineEdit> lineEdits(const QStringList& from, const QStringList& to) {
    std::vector<Edit> edits;
    const auto [head, tail] = sameEnds(from, to);
    for (int k = 0; k < head; ++k) edits.push_back({Op::Same, k, k});
    diffMiddle(from, to, head, int(from.size()) - tail, head, int(to.size()) - tail, edits);
    for (int k = tail; k > 0; --k) edits.push_back({Op::Same, int(from.size()) - k, int(to.size()) - k});
    return edits;
}

LineChangeCounts lineChangeCounts(const QStringList& from, const QStringList& to) {
    const auto [head, tail] = sameEnds(from, to);
    const int fe = int(from.size()) - tail;
    const int te = int(to.size()) - tail;
    const int n = fe - head;
    const int m = te - head;
    // Past the bound the diff shows the middle removed and added whole.
    int same = 0;
    if (n > 0 && m > 0 && qint64(n) * qint64(m) <= kMaxDiffCells) {
        const NumberedLines lines = numbered(from, to, head, fe, head, te);
        same = commonLength(lines.from, lines.to, lines.symbols);
    }
    return {m - same, n - same};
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
