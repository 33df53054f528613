// The fleet does not stand still while a person works: tills take up files
// at their own pace, publish new ones, and a colleague may send too. These
// run the workflows on a demo fleet with the till simulator playing the
// tills in between.

#include "data/Configuration.h"
#include "data/SettingsFileBytes.h"
#include "data/TillHistory.h"
#include "data/TillLink.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"
#include "fleet/TillSimulator.h"
#include "support/Error.h"
#include "support/Text.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/ScriptedPrompts.h"
#include "workbench/HeadlessGridRows.h"
#include "workbench/TillRestore.h"
#include "workbench/TillWorkflows.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

class LogOnly : public WorkflowEvents {
public:
    void AddToLog(const QString& text, bool isError) override { log.prepend((isError ? "!! " : "") + text); }
    void ShowStatus(const QString&) override {}
    QStringList log;  // newest first
};

struct Key {
    QString section, name;
};

// One person at one desk: a workbench and its workflows over the fleet.
struct Desk {
    Desk(const QString& appFolder, const Configuration& config, TillCatalogue& catalogue)
        : workflows({wb, catalogue, config, chooser, grid, prompts, host, appFolder}) {
        prompts.unscripted = true;  // every question answered Yes
    }

    void fetch(const std::vector<const tools::FleetTill*>& tills) {
        std::vector<TKasseItem> items;
        for (const auto* t : tills) items.push_back(kasseItemOf(*t));
        chooser.answer = items;
        workflows.fetch();
    }

    // Gives the till's row of this setting a new value, as "Ny verdi" does.
    void change(const tools::FleetTill& t, const Key& key, const QString& value) {
        SettingsTable& table = wb.memInnstilling();
        for (int i = 0; i < table.count(); ++i) {
            const SettingsRow& row = table.rowAt(i);
            if (row.Ik_Ku_Id != t.kuId || text::trimmed(row.Ik_Kassenummer()) != t.kassenummer ||
                row.Seksjon != key.section || row.Navn != key.name)
                continue;
            table.moveTo(row.RecId);
            table.edit();
            table.setNyVerdi(value);
            table.post();
            return;
        }
        throw Error("no such setting: " + key.section + "/" + key.name);
    }

    // What the table shows for the till's setting (its current value).
    QString valueOf(const tools::FleetTill& t, const Key& key) const {
        const SettingsTable& table = wb.memInnstilling();
        for (int i = 0; i < table.count(); ++i) {
            const SettingsRow& row = table.rowAt(i);
            if (row.Ik_Ku_Id == t.kuId && text::trimmed(row.Ik_Kassenummer()) == t.kassenummer &&
                text::equalsIgnoringCase(row.Seksjon, key.section) &&
                text::equalsIgnoringCase(row.Navn, key.name))
                return row.GammelVerdi;
        }
        return "(mangler)";
    }

    SettingsWorkbench wb;
    HeadlessGridRows grid{wb.memInnstilling()};
    ScriptedTillChooser chooser;
    ScriptedPrompts prompts;
    LogOnly host;
    TillWorkflows workflows;
};

class MovingFleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        appFolder = dir.path() + "/";
        config = Configuration::load(appFolder + "TamrikPosManager.ini");
        central.setSettings(config.centralConnectionSettings(appFolder));
        central.open();
        a = &ordinary(0);
        b = &ordinary(1);
    }

    const tools::FleetTill& ordinary(int nth) const {
        return fleetTill(fleet, tools::TillCase::Ordinary, nth);
    }

    std::unique_ptr<Desk> desk() { return std::make_unique<Desk>(appFolder, config, catalogue); }

    // Settings the till's file has once each, in file order.
    std::vector<Key> keysOf(const Desk& d, const tools::FleetTill& t) const {
        std::vector<Key> keys;
        QHash<SeenSettings::Key, int> count;
        const SettingsTable& table = d.wb.memInnstilling();
        for (int i = 0; i < table.count(); ++i)
            ++count[SeenSettings::keyOf(table.rowAt(i).Seksjon, table.rowAt(i).Navn)];
        for (int i = 0; i < table.count(); ++i) {
            const SettingsRow& row = table.rowAt(i);
            if (row.Ik_Ku_Id == t.kuId && count.value(SeenSettings::keyOf(row.Seksjon, row.Navn)) == 1 &&
                !row.GammelVerdi.isEmpty())
                keys.push_back({row.Seksjon, row.Navn});
        }
        return keys;
    }

    std::unique_ptr<sql::Connection> tillConnection(const tools::FleetTill& t) const {
        auto c = std::make_unique<sql::Connection>(tillDatabase(fleet, t));
        c->open();
        return c;
    }

    QByteArray published(const tools::FleetTill& t) const {
        const auto c = tillConnection(t);
        sql::Query q(*c, "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 1 AND BO_STATUS = 0");
        q.open();
        return q.bytes("BO_OBJECT");
    }

    bool somethingWaits(const tools::FleetTill& t) const {
        const auto c = tillConnection(t);
        sql::Query q(*c, "SELECT BO_ID FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_STATUS IN (0, 2)");
        q.open();
        return !q.isEmpty();
    }

    // A store manager changes a setting at the till, and the till
    // publishes its file again.
    void changedAtTheTill(const tools::FleetTill& t, const Key& key, const QString& value) {
        QStringList lines = SettingsFileBytes::decode(published(t), config.codePage);
        QString section;
        bool done = false;
        for (QString& line : lines) {
            const QString trimmed = text::trimmed(line);
            if (trimmed.startsWith(u'[')) section = trimmed.mid(1, trimmed.indexOf(u']') - 1);
            const qsizetype eq = trimmed.indexOf(u'=');
            if (!done && eq > 0 && text::equalsIgnoringCase(section, key.section) &&
                text::equalsIgnoringCase(text::trimmed(trimmed.left(eq)), key.name)) {
                line = key.name + "=" + value;
                done = true;
            }
        }
        ASSERT_TRUE(done) << qPrintable(key.name);
        const auto c = tillConnection(t);
        tools::TillSimulator(*c).publish(SettingsFileBytes::encode(lines, config.codePage));
    }

    // What the till sees after taking up whatever waits for it.
    std::unique_ptr<Desk> afterTakeUp(const std::vector<const tools::FleetTill*>& tills) {
        tools::takeUpFleet(fleet.folder);
        auto check = desk();
        check->fetch(tills);
        return check;
    }

    QString ident(const tools::FleetTill& t) const {
        return "avd. " + t.avdelingsnummer + " kasse " + t.kassenummer;
    }

    QTemporaryDir dir;
    tools::Fleet fleet;
    QString appFolder;
    Configuration config;
    sql::Connection central;
    TillCatalogue catalogue{central};
    const tools::FleetTill* a = nullptr;
    const tools::FleetTill* b = nullptr;
};

}  // namespace

// One desk sends twice before the till takes up the first file: in the same
// session (the window), and in a new session that fetches in between (the
// command line). The till ends with every change.
TEST_F(MovingFleetTest, ASecondSendBeforeTheTillTookUpTheFirstKeepsBoth) {
    auto d = desk();
    d->fetch({a});
    const std::vector<Key> keys = keysOf(*d, *a);
    ASSERT_GE(keys.size(), 4u);
    d->change(*a, keys[0], "Først");
    d->workflows.update(false);
    d->change(*a, keys[1], "Så");
    d->workflows.update(false);

    auto next = desk();
    next->fetch({a});
    EXPECT_EQ(next->valueOf(*a, keys[0]), "Først") << "the rows start from the waiting file";
    EXPECT_EQ(next->valueOf(*a, keys[1]), "Så");
    ASSERT_EQ(next->host.log.filter("venter siden").size(), 1);
    EXPECT_TRUE(next->host.log.filter("venter siden").front().startsWith("Avd. " + a->avdelingsnummer));
    EXPECT_EQ(next->wb.fetchedFiles().waitingSince(next->wb.memKasse().at(0)).has_value(), true);
    next->change(*a, keys[2], "Tredje");
    next->workflows.update(false);

    auto till = afterTakeUp({a});
    EXPECT_EQ(till->valueOf(*a, keys[0]), "Først");
    EXPECT_EQ(till->valueOf(*a, keys[1]), "Så");
    EXPECT_EQ(till->valueOf(*a, keys[2]), "Tredje");
    EXPECT_NE(till->valueOf(*a, keys[3]), "(mangler)");
}

// After a send, the desk's rows are the file it sent. The fleet moves on
// before its next send (the till takes the file up, a store manager changes
// a setting there, a colleague sends another): that next send still brings
// only the desk's new change, on top of all of it.
TEST_F(MovingFleetTest, ASendAfterASendKeepsWhatTheTillAndAColleagueChangedInBetween) {
    auto d = desk();
    d->fetch({a});
    const std::vector<Key> keys = keysOf(*d, *a);
    ASSERT_GE(keys.size(), 4u);
    d->change(*a, keys[0], "Først");
    d->workflows.update(false);

    tools::takeUpFleet(fleet.folder);
    changedAtTheTill(*a, keys[1], "Lokalt");
    auto colleague = desk();
    colleague->fetch({a});
    colleague->change(*a, keys[2], "Kollega");
    colleague->workflows.update(false);

    d->change(*a, keys[3], "Vår");
    d->workflows.update(false);
    EXPECT_TRUE(d->host.log.filter("!! ").isEmpty()) << qPrintable(d->host.log.join('\n'));

    auto till = afterTakeUp({a});
    EXPECT_EQ(till->valueOf(*a, keys[0]), "Først");
    EXPECT_EQ(till->valueOf(*a, keys[1]), "Lokalt");
    EXPECT_EQ(till->valueOf(*a, keys[2]), "Kollega");
    EXPECT_EQ(till->valueOf(*a, keys[3]), "Vår");
}

// Two operators fetch the same tills; each sends a change of their own. The
// second send is built on the file the first left, and says so.
TEST_F(MovingFleetTest, TwoOperatorsAtOnceBothReachTheTill) {
    auto first = desk(), second = desk();
    first->fetch({a, b});
    second->fetch({a, b});
    const std::vector<Key> keys = keysOf(*first, *a);
    const std::vector<Key> keysB = keysOf(*first, *b);
    first->change(*a, keys[0], "Kontor 1");
    first->change(*b, keysB[0], "Kontor 1");
    second->change(*a, keys[1], "Kontor 2");
    second->change(*b, keysB[1], "Kontor 2");
    first->workflows.update(false);
    second->workflows.update(false);

    EXPECT_EQ(second->host.log.filter("bygget på kassens nyere fil: 1 innstillinger endret på kassen").size(),
              2);
    auto till = afterTakeUp({a, b});
    EXPECT_EQ(till->valueOf(*a, keys[0]), "Kontor 1");
    EXPECT_EQ(till->valueOf(*a, keys[1]), "Kontor 2");
    EXPECT_EQ(till->valueOf(*b, keysB[0]), "Kontor 1");
    EXPECT_EQ(till->valueOf(*b, keysB[1]), "Kontor 2");
}

// The till publishes a file with a local change after the fetch: the send
// keeps it and adds the person's change.
TEST_F(MovingFleetTest, ATillThatPublishedAfterTheFetchKeepsItsLocalChange) {
    auto d = desk();
    d->fetch({a});
    const std::vector<Key> keys = keysOf(*d, *a);
    changedAtTheTill(*a, keys[1], "Lokalt");
    d->change(*a, keys[0], "Sentralt");
    d->workflows.update(false);

    EXPECT_TRUE(d->host.log.contains(
        "Avd. " + a->avdelingsnummer + " kasse " + a->kassenummer +
        ": bygget på kassens nyere fil: 1 innstillinger endret på kassen siden hentingen"));
    auto till = afterTakeUp({a});
    EXPECT_EQ(till->valueOf(*a, keys[0]), "Sentralt");
    EXPECT_EQ(till->valueOf(*a, keys[1]), "Lokalt");
}

// The till changed the very setting the person changed, to something else:
// that till is not sent, its "!!" line names the setting, the others are
// sent, and the update fails naming the till.
TEST_F(MovingFleetTest, ASettingChangedAtTheTillAndByThePersonIsAConflictAndIsNotSent) {
    auto d = desk();
    d->fetch({a, b});
    const Key key = keysOf(*d, *a)[0];
    const Key keyB = keysOf(*d, *b)[0];
    changedAtTheTill(*a, key, "Lokalt");
    d->change(*a, key, "Sentralt");
    d->change(*b, keyB, "Sentralt");

    try {
        d->workflows.update(false);
        FAIL() << "a conflict must fail the update";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(ident(*a))) << qPrintable(e.message());
    }
    const QStringList errors = d->host.log.filter("!! ");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(ident(*a)));
    EXPECT_TRUE(errors.front().contains(
        QString("[%1] %2 (kassen: \"Lokalt\", endringen: \"Sentralt\")").arg(key.section, key.name)))
        << qPrintable(errors.front());
    EXPECT_FALSE(somethingWaits(*a));
    EXPECT_TRUE(somethingWaits(*b));
    EXPECT_TRUE(d->host.log.contains("Sendt ny TamrikPOS.ini fil avd. " + b->avdelingsnummer + " kasse " +
                                     b->kassenummer));
}

// Each till's state follows its files: not sent, waiting, taken up, and
// diverging once the till publishes something else than it was sent.
TEST_F(MovingFleetTest, EachTillsStateFollowsWhatItTookUp) {
    const auto& missing = fleetTill(fleet, tools::TillCase::MissingDatabase);
    auto d = desk();
    d->fetch({a, b, &missing});
    const auto kinds = [&](const std::vector<TillState>& states) {
        QStringList names;
        for (const TillState& s : states) names << tillStateName(s.kind);
        return names;
    };
    const auto fetchedKinds = [&] {
        std::vector<TillState> states;
        for (int i = 0; i < d->wb.memKasse().count(); ++i)
            states.push_back(*d->wb.tillState(d->wb.memKasse().at(i)));
        return states;
    };
    EXPECT_EQ(kinds(fetchedKinds()), QStringList({"ikke sendt", "ikke sendt", "feil"}));

    const Key key = keysOf(*d, *a)[0];
    d->change(*a, key, "Ny");
    d->change(*b, keysOf(*d, *b)[0], "Ny");
    d->workflows.update(false);  // the till that could not be fetched is not visited
    const std::vector<TillState> waiting = d->workflows.readStates();
    EXPECT_EQ(kinds(waiting), QStringList({"venter", "venter", "feil"}));
    EXPECT_TRUE(waiting[0].sent && waiting[0].published);

    tools::takeUpFleet(fleet.folder);
    EXPECT_EQ(kinds(d->workflows.readStates()), QStringList({"tatt i bruk", "tatt i bruk", "feil"}));

    changedAtTheTill(*a, key, "Lokalt");
    const std::vector<TillState> diverged = d->workflows.readStates();
    EXPECT_EQ(kinds(diverged), QStringList({"avviker", "tatt i bruk", "feil"}));
    EXPECT_EQ(diverged[0].differences, QStringList({"[" + key.section + "] " + key.name}));
    EXPECT_EQ(tillStateCounts(diverged), "venter: 0 · tatt i bruk: 1 · avviker: 1 · ikke sendt: 0 · feil: 1");
}

// A send is kept in the history before it is committed: a till whose send
// cannot be kept there is not sent its file (the history would otherwise
// call it a till that was never sent anything), and the run ends as a
// failure naming it.
TEST_F(MovingFleetTest, ATillWhoseSendCannotBeKeptInTheHistoryIsNotSentAndTheRunFails) {
    auto d = desk();
    d->fetch({a});
    d->change(*a, keysOf(*d, *a)[0], "Ny");
    const QString folder = TillHistory(appFolder).folderOf(a->avdelingsnummer, a->kassenummer);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile inTheWay(folder.chopped(1));  // a file where the till's history folder should be
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();

    EXPECT_THROW(d->workflows.update(false), Error);
    EXPECT_FALSE(somethingWaits(*a));
    const QStringList log = d->host.log;
    EXPECT_TRUE(log.filter("Sendt ny TamrikPOS.ini fil " + ident(*a)).isEmpty())
        << log.join('\n').toStdString();
    const QStringList errors = log.filter("!! Oppdateringen stoppet ved " + ident(*a));
    ASSERT_EQ(errors.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(errors.front().contains("Kan ikke opprette mappen " + folder))
        << errors.front().toStdString();
}

// A run that ends (a crash, a kill) after the send's record is kept but
// before it is marked sent leaves a record the till's rows confirm or not:
// ended before the commit, the till keeps its earlier file and the record
// stands for no send; ended after it, the till waits for that file since the
// time of the send, and takes it up as any other.
TEST_F(MovingFleetTest, ARunEndedAroundTheCommitLeavesARecordThatMatchesTheTill) {
    auto d = desk();
    d->fetch({a});
    const TillRow till = d->wb.memKasse().at(0);
    const TillHistory history(appFolder);
    const auto kept = [&] { return history.entries(a->avdelingsnummer, a->kassenummer); };
    struct Ended {};
    TillLink link(config, appFolder, {});
    link.connectToTill(till);
    const auto endAt = [&link](TillLink::StoreStep at) {
        link.setStoreInterruption([at](TillLink::StoreStep step) {
            if (step == at) throw Ended{};
        });
    };

    endAt(TillLink::StoreStep::Recorded);
    EXPECT_THROW(link.storeSettingsFile({"[Kasse]", "Navn=Aldri sendt"}, false), Ended);
    EXPECT_FALSE(somethingWaits(*a));
    ASSERT_FALSE(kept().empty());
    EXPECT_TRUE(kept().back().pending);
    EXPECT_EQ(historyEntryKindName(kept().back()), "sendes (uavklart)");
    EXPECT_EQ(tillStateName(d->workflows.readStates().at(0).kind), "ikke sendt");

    endAt(TillLink::StoreStep::Committed);
    EXPECT_THROW(link.storeSettingsFile({"[Kasse]", "Navn=Sendt"}, false), Ended);
    EXPECT_TRUE(somethingWaits(*a));
    const HistoryEntry send = kept().back();
    EXPECT_TRUE(send.pending);
    const TillState waiting = d->workflows.readStates().at(0);
    EXPECT_EQ(tillStateName(waiting.kind), "venter");
    EXPECT_EQ(waiting.sent, send.time);

    tools::takeUpFleet(fleet.folder);
    const TillState takenUp = d->workflows.readStates().at(0);
    EXPECT_EQ(tillStateName(takenUp.kind), "tatt i bruk") << takenUp.differences.join("; ").toStdString();
    EXPECT_EQ(takenUp.sent, send.time);

    // A run that ends nowhere marks its send done.
    link.setStoreInterruption({});
    link.storeSettingsFile({"[Kasse]", "Navn=Hele veien"}, false);
    EXPECT_FALSE(kept().back().pending);
    EXPECT_EQ(historyEntryKindName(kept().back()), "sendt");
}

// Till numbers holding any printable character, or a control character, are
// fetched, sent, kept in the history and restored like any other: the
// escaped names of their copies and history folders ("%2C") are never taken
// apart again.
TEST(OddTillNumbersTest, EveryPrintableCharacterAndAControlCharacterGoThroughFetchUpdateHistoryAndRestore) {
    QTemporaryDir dir;
    tools::Fleet fleet = tools::buildDemoFleet(dir.path(), {.tills = 160});
    const QString appFolder = dir.path() + "/";
    QString characters;
    for (char16_t c = 0x20; c < 0x7F; ++c) characters += QChar(c);
    characters += QChar(0x01);
    std::vector<tools::FleetTill> odd;
    {
        sql::Connection central(centralDatabase(fleet));
        central.open();
        qsizetype next = 0;
        for (tools::FleetTill t : fleet.tills) {
            if (t.tillCase != tools::TillCase::Ordinary || next == characters.size()) continue;
            const QString number = "k" + QString(characters[next++]) + "1";
            ASSERT_EQ(
                central.execute("UPDATE internkundekasse SET ikk_kassenummer = :n WHERE ikk_ik_ku_id = :ku "
                                "AND ikk_kassenummer = :old",
                                {{"n", number}, {"ku", t.kuId}, {"old", t.kassenummer}}),
                1);
            t.kassenummer = number;
            odd.push_back(t);
        }
        ASSERT_EQ(next, characters.size()) << "the fleet has too few ordinary tills";
    }
    const Configuration config = Configuration::load(appFolder + "TamrikPosManager.ini");
    sql::Connection central(config.centralConnectionSettings(appFolder));
    central.open();
    TillCatalogue catalogue(central);
    Desk d(appFolder, config, catalogue);
    std::vector<const tools::FleetTill*> tills;
    for (const auto& t : odd) tills.push_back(&t);
    d.fetch(tills);
    EXPECT_TRUE(d.host.log.filter("!!").isEmpty()) << d.host.log.filter("!!").join('\n').toStdString();
    // Every till's file rewritten, to carry each odd number through a send.
    d.workflows.update(
        false, {.only = std::nullopt, .ask = true, .unchanged = UnchangedTills::Send, .followedBy = {}});
    EXPECT_TRUE(d.host.log.filter("!!").isEmpty()) << d.host.log.filter("!!").join('\n').toStdString();
    EXPECT_EQ(d.host.log.filter("Sendt ny TamrikPOS.ini fil").size(), qsizetype(odd.size()));

    const TillHistory history(appFolder);
    for (int i = 0; i < d.wb.memKasse().count(); ++i) {
        const TillRow& till = d.wb.memKasse().at(i);
        SCOPED_TRACE(text::escapedControls(till.tillForMessages()).toStdString());
        const std::vector<HistoryEntry> kept =
            history.entries(till.departmentForMessages(), till.tillForMessages());
        ASSERT_EQ(kept.size(), 2u);  // fetched and sent
        // The file waiting for it was sent from here: replaced without a question.
        EXPECT_TRUE(d.workflows.restore({till, kept.front().fileName, false, {}, true}));
    }
    EXPECT_TRUE(d.host.log.filter("!!").isEmpty()) << d.host.log.filter("!!").join('\n').toStdString();
}

// What a killed run left behind (a temporary tmp.ini, a local copy's and a
// history file's temporaries) goes with the next run, once a minute old.
TEST_F(MovingFleetTest, TheNextRunRemovesTemporaryFilesAKilledRunLeft) {
    auto d = desk();
    d->fetch({a});  // makes the folders
    const QString history = TillHistory(appFolder).folderOf(a->avdelingsnummer, a->kassenummer);
    const QStringList left = {appFolder + ".tmp.ini.0123456789abcdef.tmp",
                              appFolder + "IniFiles/.TamrikPOS_10_1.ini.0123456789abcdef.tmp",
                              history + ".20261213-080000-000_sendt.ini.0123456789abcdef.tmp"};
    QDir().mkpath(appFolder + "IniFiles");
    for (const QString& path : left) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
        f.write("halv");
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }
    d->fetch({a});
    for (const QString& path : left) EXPECT_FALSE(QFile::exists(path)) << qPrintable(path);
}

// A till is sent a file only when what it would see changes: the decision,
// as the table sees it before the send and as the till's files stand at it.
TEST_F(MovingFleetTest, ATillIsSentAFileOnlyWhenWhatItSeesWouldChange) {
    struct Case {
        const char* what;
        std::function<void(Desk& d, const Key& key)> before;  // the person's edits, and the fleet meanwhile
        UnchangedTills unchanged;
        bool sent;
    };
    const Case cases[] = {
        {"no edit", [](Desk&, const Key&) {}, UnchangedTills::Skip, false},
        {"an edit to the value the till has",
         [this](Desk& d, const Key& key) { d.change(*a, key, d.valueOf(*a, key)); }, UnchangedTills::Skip,
         false},
        {"a changed value", [this](Desk& d, const Key& key) { d.change(*a, key, d.valueOf(*a, key) + "x"); },
         UnchangedTills::Skip, true},
        {"a colleague has sent the same change since the fetch",
         [this](Desk& d, const Key& key) {
             auto colleague = desk();
             colleague->fetch({a});
             colleague->change(*a, key, "Samme");
             colleague->workflows.update(false);
             d.change(*a, key, "Samme");
         },
         UnchangedTills::Skip, false},
        {"no edit, every file rewritten on purpose", [](Desk&, const Key&) {}, UnchangedTills::Send, true},
    };
    for (const Case& sendCase : cases) {
        SCOPED_TRACE(sendCase.what);
        {
            const auto c = tillConnection(*a);
            c->execute("DELETE FROM BinaryObject WHERE BO_DIRECTION = 0", {});
        }
        auto d = desk();
        d->fetch({a});
        const Key key = keysOf(*d, *a).front();
        sendCase.before(*d, key);
        const bool waitedBefore = somethingWaits(*a);
        d->host.log.clear();
        d->workflows.update(
            false, {.only = std::nullopt, .ask = true, .unchanged = sendCase.unchanged, .followedBy = {}});
        EXPECT_EQ(d->host.log.contains("Sendt ny TamrikPOS.ini fil " + ident(*a)), sendCase.sent)
            << qPrintable(d->host.log.join('\n'));
        EXPECT_EQ(d->host.log.contains("Ikke sendt ny TamrikPOS.ini fil " + ident(*a) + ": ingen endringer"),
                  !sendCase.sent);
        EXPECT_EQ(d->host.log.first(), QString("Oppdatering av endringer til kasser fullført: %1 sendt, %2 "
                                               "uendret, 0 ikke sendt, 0 feilet.")
                                           .arg(sendCase.sent ? 1 : 0)
                                           .arg(sendCase.sent ? 0 : 1));
        EXPECT_EQ(somethingWaits(*a), sendCase.sent || waitedBefore);
    }
}

// Two operators at once, one with a change for some tills only; tills
// publish changes of their own in between. A file sent to a till that
// nothing changed would wait there, and the till's own change would be
// lost when it took that file up: only the tills a change names get one,
// and every till ends as a three-way model says.
TEST_F(MovingFleetTest, AChangeForSomeTillsLeavesTheOthersFreeToChangeThemselves) {
    const tools::FleetTill& c = ordinary(2);
    const tools::FleetTill& e = ordinary(3);
    auto operatorA = desk(), operatorB = desk();
    operatorA->fetch({a, b, &c, &e});
    operatorB->fetch({a, b, &c, &e});
    // Taken now: after a send, a till's rows come in its new file's order.
    QHash<int, std::vector<Key>> keys;
    for (const auto* t : {a, b, &c, &e}) {
        auto alone = desk();  // the till's own keys, whatever the other tills hold
        alone->fetch({t});
        keys[t->kuId * 1000 + t->kassenummer.toInt()] = keysOf(*alone, *t);
        ASSERT_GE(keys[t->kuId * 1000 + t->kassenummer.toInt()].size(), 3u);
    }
    const auto keyOf = [&](const tools::FleetTill& t, int nth) {
        return keys[t.kuId * 1000 + t.kassenummer.toInt()][size_t(nth)];
    };

    operatorB->change(*b, keyOf(*b, 0), "Kontor B");
    operatorB->change(c, keyOf(c, 0), "Kontor B");
    operatorB->workflows.update(false);
    EXPECT_FALSE(somethingWaits(*a));
    EXPECT_FALSE(somethingWaits(e));

    changedAtTheTill(*a, keyOf(*a, 1), "Lokalt");
    changedAtTheTill(e, keyOf(e, 1), "Lokalt");
    operatorA->change(*a, keyOf(*a, 2), "Kontor A");
    operatorA->change(e, keyOf(e, 2), "Kontor A");
    operatorA->change(c, keyOf(c, 2), "Kontor A");
    operatorA->workflows.update(false);
    EXPECT_TRUE(operatorA->host.log.filter("!! ").isEmpty()) << qPrintable(operatorA->host.log.join('\n'));

    auto till = afterTakeUp({a, b, &c, &e});
    EXPECT_EQ(till->valueOf(*a, keyOf(*a, 1)), "Lokalt");
    EXPECT_EQ(till->valueOf(*a, keyOf(*a, 2)), "Kontor A");
    EXPECT_EQ(till->valueOf(e, keyOf(e, 1)), "Lokalt");
    EXPECT_EQ(till->valueOf(e, keyOf(e, 2)), "Kontor A");
    EXPECT_EQ(till->valueOf(*b, keyOf(*b, 0)), "Kontor B");
    EXPECT_EQ(till->valueOf(c, keyOf(c, 0)), "Kontor B");
    EXPECT_EQ(till->valueOf(c, keyOf(c, 2)), "Kontor A");
}

// A till publishes a change of its own while a file of ours waits for it:
// taking that file up would drop the change. The state says so, and the
// next send keeps the till's change in the file it leaves, or refuses the
// till by name when the waiting file changed the same setting.
TEST_F(MovingFleetTest, ATillsOwnChangeWhileOurFileWaitsIsToldAndKeptByTheNextSend) {
    const tools::FleetTill& c = ordinary(2);
    auto operatorA = desk(), operatorB = desk();
    operatorA->fetch({b, &c});
    operatorB->fetch({b, &c});
    const auto ownKeys = [&](const tools::FleetTill& t) {
        auto alone = desk();
        alone->fetch({&t});
        return keysOf(*alone, t);
    };
    const std::vector<Key> keysB = ownKeys(*b), keysC = ownKeys(c);
    ASSERT_GE(keysB.size(), 3u);
    ASSERT_GE(keysC.size(), 3u);
    operatorB->change(*b, keysB[0], "Kontor B");
    operatorB->change(c, keysC[0], "Kontor B");
    operatorB->workflows.update(false);

    changedAtTheTill(*b, keysB[1], "Lokalt");
    changedAtTheTill(c, keysC[0], "Lokalt");
    const std::vector<TillState> states = operatorA->workflows.readStates();
    ASSERT_EQ(states.size(), 2u);
    for (const auto& [state, key] : {std::pair{states[0], keysB[1]}, std::pair{states[1], keysC[0]}}) {
        EXPECT_EQ(state.kind, TillStateKind::Waiting);
        EXPECT_EQ(state.differences,
                  QStringList{"kassen har endret [" + key.section + "] " + key.name +
                              " etter sendingen; endringen går tapt når filen tas i bruk"});
    }

    operatorA->change(*b, keysB[2], "Kontor A");
    operatorA->change(c, keysC[2], "Kontor A");
    EXPECT_THROW(operatorA->workflows.update(false), Error);
    const QStringList errors = operatorA->host.log.filter("!! ");
    ASSERT_EQ(errors.size(), 1) << qPrintable(operatorA->host.log.join('\n'));
    EXPECT_TRUE(errors.front().contains(
        ident(c) + ": kassen har selv endret det samme som filen som venter på den: [" + keysC[0].section +
        "] " + keysC[0].name + " (kassen: \"Lokalt\", endringen: \"Kontor B\")"))
        << qPrintable(errors.front());
    EXPECT_EQ(operatorA->workflows.readStates()[0].differences, QStringList{})
        << "b's own change is in its file now";

    auto till = afterTakeUp({b});
    EXPECT_EQ(till->valueOf(*b, keysB[0]), "Kontor B");
    EXPECT_EQ(till->valueOf(*b, keysB[1]), "Lokalt");
    EXPECT_EQ(till->valueOf(*b, keysB[2]), "Kontor A");
}

// A restore is a send like any other: it reads the till's files again under
// the store's lock and replaces a file left there by someone else only when
// the person agreed to replace exactly that file; a file sent from here is
// the history's own to replace.
TEST_F(MovingFleetTest, ARestoreReplacesAFileLeftBySomeoneElseOnlyWhenAgreed) {
    auto d = desk();
    d->fetch({a});
    const TillRow till = d->wb.memKasse().at(0);
    const QString kept =
        TillHistory(appFolder).entries(till.departmentForMessages(), till.tillForMessages()).front().fileName;
    const QByteArray colleagues("[Kasse]\r\nNavn=Kollega\r\n");
    {
        const auto c = tillConnection(*a);
        c->execute(
            "INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, BO_DATETIME, BO_OBJECT) "
            "VALUES (99999, 'TAMRIKPOS.INI', 0, 0, '2026-12-13 23:43:00', :obj)",
            {{"obj", colleagues}});
    }
    const auto waiting = [&] {
        const auto c = tillConnection(*a);
        sql::Query q(*c, "SELECT BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_STATUS IN (0, 2)");
        q.open();
        return q.isEmpty() ? QByteArray() : q.bytes("BO_OBJECT");
    };

    const RestoreRequest asked{till, kept, false, {}, true};
    try {
        d->workflows.restore(asked);
        FAIL() << "a colleague's waiting file was replaced";
    } catch (const WaitingFileInTheWay& e) {
        EXPECT_EQ(e.described(), "lagt dit 13.12.26 23:43:00 av noen andre");
        EXPECT_TRUE(e.message().contains(kept + " er ikke sendt tilbake til " + ident(*a)));
    }
    EXPECT_EQ(waiting(), colleagues);
    EXPECT_FALSE(d->wb.outdated(till.key()));

    RestoreRequest agreed = asked;
    agreed.replace.only = fingerprintOf("[Kasse]\r\nNavn=Annen\r\n");  // not the file that waits
    EXPECT_THROW(d->workflows.restore(agreed), WaitingFileInTheWay);
    agreed.replace.only = fingerprintOf(colleagues);
    agreed.ask = false;
    EXPECT_TRUE(d->workflows.restore(agreed));
    EXPECT_EQ(waiting(), published(*a));
    EXPECT_TRUE(d->wb.outdated(till.key()));
    EXPECT_TRUE(d->workflows.restore(asked)) << "the file waiting now was sent from here";
}
