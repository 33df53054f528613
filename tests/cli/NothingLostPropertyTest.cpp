// The promise, tried on random fleets: after random changes, every till that
// is sent a file sees, as its own profile reader reads the stored bytes,
// exactly the settings it saw before plus the changes asked for.
#include "cli/ChangeApplier.h"
#include "data/SettingsFileBytes.h"
#include "support/Text.h"
#include "testsupport/TillFixtures.h"
#include "workbench/HeadlessGridRows.h"
#include "workbench/SettingsFileWriter.h"

#include <gtest/gtest.h>
#include <QMap>
#include <QTemporaryDir>
#include <random>

using namespace tamrik;
using namespace tamrik::cli;
using namespace tamrik::testing;

namespace {

// What a till sees, read the way the till software reads its file, written
// here apart from the product's reader: per section name (letter case
// ignored) the first entry, per setting name (letter case ignored) the first
// line in it, blanks and control characters trimmed.
using Seen = QMap<QPair<QString, QString>, QString>;  // folded section and name -> value

Seen tillReads(const QStringList& lines) {
    const auto trim = [](QString s) {
        while (!s.isEmpty() && s.front().unicode() <= 32) s.remove(0, 1);
        while (!s.isEmpty() && s.back().unicode() <= 32) s.chop(1);
        return s;
    };
    Seen seen;
    QSet<QString> sectionsSeen;
    QString section;
    bool reading = false;
    for (const QString& raw : lines) {
        const QString line = trim(raw);
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            section = trim(line.mid(1, line.size() - 2)).toCaseFolded();
            reading = !sectionsSeen.contains(section);
            sectionsSeen.insert(section);
            continue;
        }
        if (!reading || line.startsWith(u'#') || line.startsWith(u'/')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString name = trim(line.left(eq)).toCaseFolded();
        if (name.isEmpty()) continue;
        const QPair<QString, QString> key(section, name);
        if (!seen.contains(key)) seen.insert(key, trim(line.mid(eq + 1)));
    }
    return seen;
}

QString describe(const Seen& s) {
    QStringList out;
    for (auto it = s.cbegin(); it != s.cend(); ++it)
        out << "[" + it.key().first + "] " + it.key().second + "=" + it.value();
    return out.join(" | ");
}

// Our own generator of settings files and change sets.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    template <typename T>
    const T& oneOf(const std::vector<T>& v) {
        return v[size_t(pick(int(v.size())))];
    }

    // The same text in another letter case, now and then.
    QString spelt(const QString& s) {
        switch (pick(4)) {
            case 0:
                return s.toUpper();
            case 1:
                return s.toLower();
            default:
                return s;
        }
    }
    QString section() { return spelt(oneOf(sections_)); }
    QString name(bool forSetExisting) {
        return spelt(forSetExisting ? QStringLiteral("Linje1") : oneOf(names_));
    }
    QString value() {
        switch (pick(6)) {
            case 0:
                return QString();
            case 1:
                return QStringLiteral("  med blanke  ");
            case 2:
                return QString::fromUtf8("Åpent 09–21; ikke søndag");
            case 3:
                return QStringLiteral("a=b=c");
            case 4:
                return QString(300, QChar(u'x')) + QString::number(pick(1000));
            default:
                return QString::number(pick(100));
        }
    }

    QStringList file() {
        QStringList lines;
        if (chance(15)) return lines;  // nothing published
        if (chance(20)) lines << "Foran=ingen seksjon";
        const int entries = 1 + pick(5);
        for (int e = 0; e < entries; ++e) {
            lines << (chance(20) ? " [ " + section() + " ] " : "[" + section() + "]");
            const int count = pick(5);
            for (int l = 0; l < count; ++l) {
                switch (pick(8)) {
                    case 0:
                        lines << "; kommentar";
                        break;
                    case 1:
                        lines << "#" + name(false) + "=1";
                        break;
                    case 2:
                        lines << "//" + name(false) + "=2";
                        break;
                    case 3:
                        lines << "";
                        break;
                    case 4:
                        lines << "uten likhetstegn";
                        break;
                    default:
                        lines << "  " + name(pick(4) == 0) + " = " + value() + " ";
                        break;
                }
            }
        }
        return lines;
    }

    std::vector<ChangeLine> changes(const std::vector<TillRow>& tills) {
        std::vector<ChangeLine> lines;
        const int count = 1 + pick(6);
        for (int i = 0; i < count; ++i) {
            ChangeLine line;
            line.lineNumber = i + 2;
            if (chance(60)) {
                const TillRow& t = oneOf(tills);
                line.till = TillRef{t.departmentForMessages(), t.tillForMessages()};
            }
            line.type = typeTamrikPosIni();
            line.action = ChangeAction(pick(4));
            line.section = section();
            line.setting = name(line.action == ChangeAction::SetExisting);
            line.value = value();
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::mt19937 rng_;
    const std::vector<QString> sections_ = {"Kasse", "Printer", "Display", QString::fromUtf8("Skjærm"),
                                            QString::fromUtf8("Øvrig")};
    const std::vector<QString> names_ = {"Navn", "Skriver", QString::fromUtf8("Æble"), "Lang"};
};

// The settings each till should see: what it saw, plus the changes. The
// rows of a till are consulted only for which settings it has at all.
class Expectation {
public:
    Expectation(const SettingsWorkbench& wb, const std::vector<TillRow>& tills,
                const std::vector<QStringList>& files) {
        for (size_t i = 0; i < tills.size(); ++i) {
            Till t;
            t.read = !wb.memInnstilling().rowsOfTill({tills[i].Ik_Ku_Id, tills[i].tillForMessages()}).empty();
            t.seen = tillReads(files[i]);
            t.before = t.seen;
            for (int recId :
                 wb.memInnstilling().rowsOfTill({tills[i].Ik_Ku_Id, tills[i].tillForMessages()})) {
                const SettingsRow* r = wb.memInnstilling().findByRecId(recId);
                t.keys.insert(key(r->Seksjon, r->Navn));
            }
            tills_.push_back(t);
        }
        refs_ = tills;
    }

    void apply(const ChangeLine& line) {
        for (size_t i = 0; i < tills_.size(); ++i) {
            Till& t = tills_[i];
            if (!t.read) continue;
            if (line.till && !(line.till->department == refs_[i].departmentForMessages() &&
                               line.till->till == refs_[i].tillForMessages()))
                continue;
            const auto k = key(line.section, line.setting);
            const QString value = text::trimmed(line.value);
            switch (line.action) {
                case ChangeAction::Set:
                    set(t, k, value);
                    t.keys.insert(k);
                    break;
                case ChangeAction::SetExisting:
                    if (t.keys.contains(k)) set(t, k, value);
                    break;
                case ChangeAction::Remove:
                    if (t.keys.contains(k)) t.seen.remove(k);
                    break;
                case ChangeAction::Keep:
                    // Back to the value read; a setting added by a change keeps an empty one.
                    if (t.keys.contains(k)) t.seen.insert(k, t.before.value(k));
                    break;
            }
        }
    }

    bool read(size_t i) const { return tills_[i].read; }
    const Seen& seen(size_t i) const { return tills_[i].seen; }

private:
    struct Till {
        bool read = false;
        Seen seen, before;
        QSet<QPair<QString, QString>> keys;  // folded
    };
    static QPair<QString, QString> key(const QString& s, const QString& n) {
        return {text::trimmed(s).toCaseFolded(), text::trimmed(n).toCaseFolded()};
    }
    static void set(Till& t, const QPair<QString, QString>& k, const QString& value) {
        if (value.isEmpty())
            t.seen.remove(k);
        else
            t.seen.insert(k, value);
    }

    std::vector<Till> tills_;
    std::vector<TillRow> refs_;
};

class QuietLog : public ActivityLog {
public:
    void AddToLog(const QString&, bool) override {}
};

}  // namespace

TEST(NothingLostProperty, EveryTillSentAFileSeesItsOldSettingsPlusTheChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<TillRow> tills = {till(1, "10", "1"), till(2, "10", "2  "), till(3, "20", "1")};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Generator gen(seed);
        SettingsWorkbench wb;
        wb.memKasse().empty();
        std::vector<QStringList> files;
        for (const TillRow& t : tills) {
            ASSERT_TRUE(wb.memKasse().append(t));
            files.push_back(gen.file());
        }
        // As the fetch does it: the numbers trimmed, a till without rows marked.
        for (size_t i = 0; i < tills.size(); ++i)
            if (wb.LoadSettingsRows(tills[i].departmentForMessages(), tills[i].tillForMessages(), files[i]) ==
                0)
                wb.markNotRead(tills[i], SettingsWorkbench::NotRead::NothingRead);

        Expectation expected(wb, tills, files);
        HeadlessGridRows grid(wb.memInnstilling());
        ChangeApplier applier(wb, grid);
        const std::vector<ChangeLine> changes = gen.changes(tills);
        QStringList asked;
        for (const ChangeLine& line : changes) {
            applier.apply(line);
            expected.apply(line);
            asked << (line.till ? line.till->text() : "*") + " " + actionName(line.action) + " [" +
                         line.section + "] " + line.setting + "=" + line.value.left(20);
        }

        QuietLog log;
        SettingsFileWriter writer(wb, grid, log, dir.path() + "/");
        for (size_t i = 0; i < tills.size(); ++i) {
            // As the update and the till link do it, without the database.
            const QString codePage = QStringLiteral("windows-1252");
            wb.memKasse().moveTo(int(i));
            const SettingsFileWriter::Outcome prepared = writer.prepare(tills[i]);
            QByteArray stored;
            if (prepared.file) {
                stored = SettingsFileBytes::encode(prepared.file->lines(), codePage);
                prepared.file->checkReadBack(SettingsFileBytes::decode(stored, codePage));
            }
            const QString context = QStringLiteral("seed %1, till %2\nfile: %3\nchanges: %4")
                                        .arg(seed)
                                        .arg(i)
                                        .arg(files[i].join(" | "), asked.join(" | "));
            if (!expected.read(i)) {
                EXPECT_TRUE(stored.isEmpty())
                    << "a till nothing was read from was sent a file; " << context.toStdString();
                continue;
            }
            const Seen got = tillReads(SettingsFileBytes::decode(stored, codePage));
            EXPECT_EQ(describe(got), describe(expected.seen(i))) << context.toStdString();
            if (::testing::Test::HasFailure()) return;
        }
    }
}
