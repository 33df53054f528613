/*
 * Checks two planning helpers against tables of cases. settingChanges counts the settings added,
 * changed and removed between a till's current file lines and its new ones. describeOutcome turns
 * a TillPlan into the Norwegian line shown for it. Each row carries its own expected result, and
 * failures are tagged with the row's label.
 */
#include "workbench/UpdatePlan.h"

#include <gtest/gtest.h>

namespace tamrik {
namespace {

TEST(SettingChanges, CountsWhatTheTillReadsBeforeAndAfter) {
    struct Case {
        const char* what;
        QStringList from, to;
        int added, changed, removed;
    };
    // Per these rows, a setting is keyed by section and name with letter case folded, while values
    // compare exactly. The first line of a name wins, and a second copy of a section is skipped.
    // Lines starting with # or /, lines without =, and lines with an empty name count for nothing.
    const Case cases[] = {
        {"same settings, new header and order",
         {"; old", "[Kasse]", "B=2", "A=1"},
         {"// TamrikPOS.ini oppdatert fra TamrikPosManager 05.03.2024 14:07", "[Kasse]", "A=1", "B=2"},
         0,
         0,
         0},
        {"one of each", {"[Kasse]", "A=1", "B=2"}, {"[Kasse]", "A=9", "C=3"}, 1, 1, 1},
        {"letter case of section and name ignored, of values not",
         {"[kasse]", "skriver=ja"},
         {"[Kasse]", "Skriver=Ja"},
         0,
         1,
         0},
        {"the first line of a name decides", {"[Kasse]", "A=1", "A=2"}, {"[Kasse]", "A=1"}, 0, 0, 0},
        {"a repeated section is not read", {"[Kasse]", "A=1", "[KASSE]", "B=2"}, {"[Kasse]", "A=1"}, 0, 0, 0},
        {"comments and lines without = are nobody's settings",
         {"[Kasse]", "#A=1", "/B=2", "tekst", "=x"},
         {"[Kasse]"},
         0,
         0,
         0},
        {"everything removed", {"[Kasse]", "A=1", "[Bank]", "B=2"}, {"[Kasse]", "[Bank]"}, 0, 0, 2},
        {"from nothing", {}, {"[Kasse]", "A=1"}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const SettingChanges got = settingChanges(c.from, c.to);
        EXPECT_EQ(got.added, c.added) << c.what;
        EXPECT_EQ(got.changed, c.changed) << c.what;
        EXPECT_EQ(got.removed, c.removed) << c.what;
    }
}

TEST(TillPlan, OutcomeSaysWhatTheTillGets) {
    const QStringList had{"[Kasse]", "A=1"};
    // Every plan shares the current file `had` and the same unreadable text, so only outcome, new
    // file, counts, reason and failure vary between rows.
    const auto plan = [&](TillPlan::Outcome outcome, QStringList newFile, SettingChanges changes,
                          std::optional<NotSent> why = {}, QString failure = {}) {
        TillPlan p;
        p.outcome = outcome;
        p.currentFile = had;
        p.newFile = std::move(newFile);
        p.changes = changes;
        p.why = why;
        p.unreadable = QStringLiteral("en ugyldig byte på linje 2");
        p.failure = std::move(failure);
        return p;
    };
    using O = TillPlan::Outcome;
    // Differs from `had` only by an empty section, so there are no setting changes, yet the file
    // is not identical. This is why the expected text is "ingen endringer" here but "uendret" when
    // newFile equals had.
    const QStringList sorted{"[Kasse]", "A=1", "[Bank]"};
    const struct {
        TillPlan plan;
        QString said;
    } cases[] = {
        {plan(O::NewFile, {"[Kasse]", "A=2", "B=1", "C=1"}, {2, 1, 0}),
         "ny fil: 2 lagt til, 1 endret, 0 fjernet"},
        {plan(O::NewFile, sorted, {}), "ny fil, ingen endringer"},
        {plan(O::NewFile, had, {}), "ny fil, uendret"},
        {plan(O::NewFile, sorted, {}, {}, "tegnet € finnes ikke"), "vil feile: tegnet € finnes ikke"},
        {plan(O::NoFile, {}, {}), "sendes ikke: ingen innstillinger hentet"},
        {plan(O::NoFile, {}, {}, NotSent::Unreadable),
         "sendes ikke: filen den har en ugyldig byte på linje 2"},
        {plan(O::NotFetched, {}, {}, NotSent::FetchFailed), "sendes ikke: hentingen feilet"},
    };
    // A non-empty failure wins over the counts: the fourth row expects "vil feile" for the same
    // file and changes as the second.
    for (const auto& c : cases) EXPECT_EQ(describeOutcome(c.plan), c.said);
}

}  // namespace
}  // namespace tamrik
