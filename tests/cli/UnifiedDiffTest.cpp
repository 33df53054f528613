#include "workbench/LineDiff.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace tamrik;

namespace {

// Applies a unified diff to `from`; fails the test when a context or removed
// line does not match.
QStringList patch(const QStringList& from, const QStringList& diff) {
    QStringList out;
    int next = 0;  // index into from
    static const QRegularExpression hunk(QStringLiteral("^@@ -(\\d+)(?:,(\\d+))? \\+(\\d+)(?:,(\\d+))? @@$"));
    for (int i = 2; i < diff.size(); ++i) {
        const QString& line = diff[i];
        const auto m = hunk.match(line);
        if (m.hasMatch()) {
            int start = m.captured(1).toInt();
            const bool empty = m.captured(2) == QStringLiteral("0");
            const int begin = empty ? start : start - 1;
            while (next < begin) out << from[next++];
            continue;
        }
        const QString text = line.mid(1);
        if (line.startsWith(u' ')) {
            EXPECT_EQ(from.value(next), text);
            out << from[next++];
        } else if (line.startsWith(u'-')) {
            EXPECT_EQ(from.value(next), text);
            ++next;
        } else {
            out << text;
        }
    }
    while (next < from.size()) out << from[next++];
    return out;
}

}  // namespace

TEST(UnifiedDiff, EqualTextsGiveNoDiff) {
    EXPECT_TRUE(unifiedDiff({"a", "b"}, {"a", "b"}, "x", "y").isEmpty());
    EXPECT_TRUE(unifiedDiff({}, {}, "x", "y").isEmpty());
}

TEST(UnifiedDiff, OneChangeWithContext) {
    const QStringList from = {"1", "2", "3", "4", "5", "6", "7", "8"};
    QStringList to = from;
    to[4] = "five";
    EXPECT_EQ(unifiedDiff(from, to, "nå", "ny"), (QStringList{"--- nå", "+++ ny", "@@ -2,7 +2,7 @@", " 2",
                                                              " 3", " 4", "-5", "+five", " 6", " 7", " 8"}));
}

TEST(UnifiedDiff, AddingToAnEmptyFileAndEmptyingAFile) {
    EXPECT_EQ(unifiedDiff({}, {"a"}, "f", "t"), (QStringList{"--- f", "+++ t", "@@ -0,0 +1 @@", "+a"}));
    EXPECT_EQ(unifiedDiff({"a", "b"}, {}, "f", "t"),
              (QStringList{"--- f", "+++ t", "@@ -1,2 +0,0 @@", "-a", "-b"}));
}

TEST(UnifiedDiff, DistantChangesMakeTwoHunksAndWhitespaceCounts) {
    QStringList from;
    for (int i = 0; i < 20; ++i) from << QString::number(i);
    QStringList to = from;
    to[1] = "1 ";  // a trailing blank is a change
    to[18] = "x";
    const QStringList diff = unifiedDiff(from, to, "f", "t");
    EXPECT_EQ(diff.filter(QRegularExpression("^@@")).size(), 2);
    EXPECT_TRUE(diff.contains("+1 "));
}

TEST(UnifiedDiff, PatchingTheOldTextWithTheDiffGivesTheNewText) {
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QStringList from, to;
        const int n = random.bounded(15), m = random.bounded(15);
        for (int i = 0; i < n; ++i) from << QString(QChar(u'a' + random.bounded(4)));
        for (int i = 0; i < m; ++i) to << QString(QChar(u'a' + random.bounded(4)));
        const QStringList diff = unifiedDiff(from, to, "f", "t", int(random.bounded(3)));
        EXPECT_EQ(patch(from, diff), to) << "round " << round;
    }
}

// The counts alone agree with the diff's own lines, across many random
// texts: long enough to span several 64-line words, with repeats.
TEST(UnifiedDiff, TheCountsAloneAreThoseOfTheDiff) {
    QRandomGenerator random(11);
    for (int round = 0; round < 200; ++round) {
        QStringList from, to;
        const int n = random.bounded(200), m = random.bounded(200);
        const int kinds = 1 + random.bounded(12);
        for (int i = 0; i < n; ++i) from << QString::number(random.bounded(kinds));
        for (int i = 0; i < m; ++i) to << QString::number(random.bounded(kinds));
        const QStringList diff = unifiedDiff(from, to, "f", "t");
        const auto count = [&diff](QChar sign) {
            return int(std::count_if(diff.begin() + std::min<qsizetype>(2, diff.size()), diff.end(),
                                     [sign](const QString& line) { return line.startsWith(sign); }));
        };
        const LineChangeCounts counts = lineChangeCounts(from, to);
        EXPECT_EQ(counts.added, count(u'+')) << "round " << round;
        EXPECT_EQ(counts.removed, count(u'-')) << "round " << round;
        EXPECT_EQ(counts.none(), diff.isEmpty()) << "round " << round;
    }
}
