/*
 * Tests MovedTillMerge::merge, a three-way merge of a till's settings as fetched, as a person
 * asked them to be, and as the till has them now. Fixed cases, and a random property test checked
 * against the rule written out per key, compare the merged settings or the reported conflicts. The
 * property test also checks that buildSettingsFile writes a file SeenSettings::ofFile reads back
 * as exactly the merged settings. describeConflicts gives the text for a conflict.
 */
#include "workbench/MovedTillMerge.h"

#include "support/Error.h"
#include "support/Text.h"

#include <gtest/gtest.h>
#include <QMap>
#include <random>

using namespace tamrik;

namespace {

// A till's settings written as "Seksjon/Navn=verdi" lines, one per setting.
SeenSettings settingsOf(const QStringList& entries) {
    // The entry splits at the first '/' and the first '='; for example, "Kasse/Lyd=5\nNavn=x"
    // gives the value "5\nNavn=x".
    SeenSettings s;
    for (const QString& e : entries) {
        const qsizetype slash = e.indexOf(u'/'), eq = e.indexOf(u'=');
        s.add(e.left(slash), e.mid(slash + 1, eq - slash - 1), e.mid(eq + 1));
    }
    return s;
}

// Settings by folded key, for comparing pictures whatever their order.
QMap<QString, QString> byKey(const SeenSettings& s) {
    QMap<QString, QString> m;
    for (const SeenSettings::Setting& x : s.settings()) {
        const SeenSettings::Key k = SeenSettings::keyOf(x.section, x.name);
        m.insert(k.first + u'/' + k.second, x.value);
    }
    return m;
}

// Sorted, so the comparison does not depend on the order merge reports conflicts.
QStringList conflictNames(const MovedTillMerge::Result& r) {
    QStringList names;
    for (const SettingConflict& c : r.conflicts) names << c.section + u'/' + c.name;
    names.sort();
    return names;
}

// wanted is checked only when conflicts is empty; cases with a conflict leave it empty.
struct MergeCase {
    const char* what;
    QStringList atFetch, asked, now;
    QStringList wanted;     // when there is no conflict
    QStringList conflicts;  // "Seksjon/Navn"
};

}  // namespace

TEST(MovedTillMerge, ThePersonsChangesGoOntoWhatTheTillSeesNowAndBothSidesChangingOneSettingIsAConflict) {
    const QStringList base = {"Printer/Navn=A", "Kasse/Lyd=5", "Kasse/Farge=blå"};
    const MergeCase cases[] = {
        {"the till changed another setting",
         base,
         {"Printer/Navn=B", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"Printer/Navn=A", "Kasse/Lyd=9", "Kasse/Farge=blå"},
         {"Printer/Navn=B", "Kasse/Lyd=9", "Kasse/Farge=blå"},
         {}},
        {"the till added a setting, the person removed one",
         base,
         {"Printer/Navn=A", "Kasse/Lyd=5"},
         {"Printer/Navn=A", "Kasse/Lyd=5", "Kasse/Farge=blå", "Display/Linje1=Hei"},
         {"Printer/Navn=A", "Kasse/Lyd=5", "Display/Linje1=Hei"},
         {}},
        {"both changed a setting to the same value",
         base,
         {"Printer/Navn=B", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"Printer/Navn=B", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"Printer/Navn=B", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {}},
        {"both removed a setting",
         base,
         {"Printer/Navn=A", "Kasse/Lyd=5"},
         {"Printer/Navn=A", "Kasse/Lyd=5"},
         {"Printer/Navn=A", "Kasse/Lyd=5"},
         {}},
        {"both changed a setting, differently",
         base,
         {"Printer/Navn=Sentral", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"Printer/Navn=Lokal", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {},
         {"Printer/Navn"}},
        {"the till removed a setting the person changed",
         base,
         {"Printer/Navn=B", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"Kasse/Lyd=5", "Kasse/Farge=blå"},
         {},
         {"Printer/Navn"}},
        {"the person removed a setting the till changed",
         base,
         {"Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"Printer/Navn=C", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {},
         {"Printer/Navn"}},
        {"both added a setting, differently",
         base,
         {"Printer/Navn=A", "Kasse/Lyd=5", "Kasse/Farge=blå", "Bank/Terminal=1"},
         {"Printer/Navn=A", "Kasse/Lyd=5", "Kasse/Farge=blå", "Bank/Terminal=2"},
         {},
         {"Bank/Terminal"}},
        {"letter case of the till's new file does not hide its change",
         base,
         {"Printer/Navn=B", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {"PRINTER/navn=Lokal", "Kasse/Lyd=5", "Kasse/Farge=blå"},
         {},
         {"PRINTER/navn"}},
    };
    // Each case states the three pictures and either the merged settings or the conflicting keys.
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MovedTillMerge::Result r =
            MovedTillMerge::merge(settingsOf(c.atFetch), settingsOf(c.asked), settingsOf(c.now));
        EXPECT_EQ(conflictNames(r), c.conflicts);
        // When a conflict is reported, merge's wanted settings are not compared.
        if (c.conflicts.isEmpty()) {
            EXPECT_EQ(byKey(r.wanted), byKey(settingsOf(c.wanted)));
        }
    }
}

TEST(MovedTillMerge, AConflictNamesTheSettingAndBothValues) {
    // The person changed the setting and the till removed it; the text shows both sides, with the
    // removal given as "fjernet".
    const auto r = MovedTillMerge::merge(settingsOf({"Printer/Navn=A"}), settingsOf({"Printer/Navn=Sentral"}),
                                         settingsOf({}));
    EXPECT_EQ(describeConflicts(r.conflicts), "[Printer] Navn (kassen: fjernet, endringen: \"Sentral\")");
}

TEST(MovedTillMerge, TheBuiltFileIsReadBackAsExactlyTheSettingsAndRefusesWhatCannotStandOnALine) {
    // "KASSE/Farge" joins the [Kasse] block under the first spelling of the section. "Kasse/lyd=9"
    // repeats Lyd ignoring case, and the expected file lists only Lyd=5.
    const SeenSettings wanted =
        settingsOf({"Kasse/Lyd=5", "Printer/Navn=Epson", "KASSE/Farge=", "Kasse/lyd=9"});
    const QStringList file =
        buildSettingsFile(wanted, "avd. 10 kasse 1", QDateTime(QDate(2026, 12, 13), QTime(8, 7)));
    EXPECT_EQ(file, QStringList({"// TamrikPOS.ini oppdatert fra TamrikPosManager 13.12.2026 08" +
                                     text::timeSeparator() + "07",
                                 "[Kasse]", "Lyd=5", "Farge=", "", "[Printer]", "Navn=Epson"}));
    EXPECT_EQ(byKey(SeenSettings::ofFile(file)), byKey(wanted));

    // A value with a line break would read back as two settings, so building the file throws.
    EXPECT_THROW(buildSettingsFile(settingsOf({"Kasse/Lyd=5\nNavn=x"}), "avd. 10 kasse 1", {}), Error);
}

// Random tills, random changes at the till after the fetch, random changes
// asked by a person: a till without a conflict gets exactly its new state
// plus what was asked, read back from the file built for it; a conflict is
// reported exactly where both sides changed a setting to different ends.
TEST(MovedTillMerge, PropertyEveryTillSeesItsNewStatePlusTheAskedChangesOrIsRefused) {
    // A fixed seed makes a failing round repeat on every run.
    std::mt19937 random(20261213);
    const QStringList sections = {"Kasse", "Printer", "Bank"};
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int refused = 0, sent = 0;
    for (int round = 0; round < 400; ++round) {
        // Each side starts from the base and changes, removes or adds a few settings.
        QMap<QString, QString> base;
        for (int i = 0; i < 6; ++i)
            base.insert(sections[pick(3)] + "/S" + QString::number(pick(5)), "v" + QString::number(pick(3)));
        // Each side makes 0 to 3 edits; one draw in three removes the key, and the others set it
        // to a random value.
        const auto changed = [&](QMap<QString, QString> side) {
            for (int i = pick(4); i > 0; --i) {
                const QString key = sections[pick(3)] + "/S" + QString::number(pick(5));
                if (pick(3) == 0)
                    side.remove(key);
                else
                    side.insert(key, "v" + QString::number(pick(3)));
            }
            return side;
        };
        const QMap<QString, QString> asked = changed(base), now = changed(base);
        const auto toSettings = [](const QMap<QString, QString>& m) {
            QStringList entries;
            for (auto it = m.cbegin(); it != m.cend(); ++it) entries << it.key() + "=" + it.value();
            return settingsOf(entries);
        };

        // The rule, written out per key.
        QMap<QString, QString> expected;
        QStringList expectedConflicts;
        QStringList keys = base.keys() + asked.keys() + now.keys();
        keys.removeDuplicates();
        for (const QString& key : keys) {
            const auto value = [&](const QMap<QString, QString>& m) {
                return m.contains(key) ? std::optional<QString>(m.value(key)) : std::nullopt;
            };
            const auto b = value(base), a = value(asked), n = value(now);
            // The asked side wins when it differs from base, removal included; otherwise the
            // till's current value stands. For example, base v0, asked v0, now v2 gives v2, while
            // base v0, asked v1, now v2 is a conflict.
            const std::optional<QString> result = a != b ? a : n;
            if (a != b && n != b && a != n) expectedConflicts << key;
            // Lowercased so the keys line up with the folded keys byKey builds from the read-back
            // file.
            if (result) expected.insert(key.toLower(), *result);
        }
        expectedConflicts.sort();

        const MovedTillMerge::Result r =
            MovedTillMerge::merge(toSettings(base), toSettings(asked), toSettings(now));
        ASSERT_EQ(conflictNames(r), expectedConflicts) << "round " << round;
        // A till with a conflict gets no file, so only conflict-free rounds are read back.
        if (!r.conflicts.empty()) {
            ++refused;
            continue;
        }
        ++sent;
        const QStringList file = buildSettingsFile(r.wanted, "avd. 1 kasse 1", {});
        ASSERT_EQ(byKey(SeenSettings::ofFile(file)), expected) << "round " << round;
    }
    // These floors show that both paths ran many times over the 400 rounds.
    EXPECT_GT(refused, 10);
    EXPECT_GT(sent, 100);
}
