#include "cli/Tamrikpos.h"

#include "cli/ChangeFile.h"
#include "cli/ConsoleHost.h"
#include "cli/FleetSession.h"
#include "cli/TableExport.h"
#include "cli/UnifiedDiff.h"
#include "data/Configuration.h"
#include "data/TillHistory.h"
#include "support/AtomicFile.h"
#include "support/Text.h"
#include "workbench/Deviations.h"
#include "workbench/TillSend.h"

#include <QThread>
#include <memory>
#include <optional>

namespace tamrik::cli {

namespace {

const char* const kProgramHelp =
    "tamrikpos - TamrikPOS Manager fra kommandolinjen\n"
    "\n"
    "Bruk: tamrikpos <kommando> [valg]\n"
    "      tamrikpos --version         skriver ut programmets versjon\n"
    "\n"
    "Kommandoer:\n"
    "  tills                       de aktive kassene i kasseregisteret\n"
    "  fetch [--till AVD/KASSE]... henter innstillingene og skriver dem ut\n"
    "  plan ENDRINGER.csv          viser hva hver kasse ville fått, lagrer ingenting\n"
    "  apply ENDRINGER.csv         sender kassene de nye filene\n"
    "  deviations [--till AVD/KASSE]...\n"
    "                              innstillingene der kassene er uenige eller mangler\n"
    "  history AVD/KASSE           filene som er hentet fra og sendt til kassen\n"
    "  restore AVD/KASSE FIL       sender en lagret fil tilbake til kassen\n"
    "  status [--till AVD/KASSE]...\n"
    "                              om hver kasse har tatt i bruk filen den fikk\n"
    "\n"
    "Samme konfigurasjonsfil (TamrikPosManager.ini), mappe, tmp.ini og IniFiles\\\n"
    "som vinduet. Logglinjene skrives til standard feil.\n"
    "\n"
    "Avslutningskode: 0 alt utført; 1 en kasse feilet (hver nevnt på standard feil)\n"
    "eller ingenting ble sendt; 2 feil bruk eller feil i endringsfilen (ingenting\n"
    "hentet eller skrevet).\n"
    "\n"
    "fetch, plan og apply arbeider på 16 kasser om gangen (Parallel i\n"
    "TamrikPosManager.ini, eller --parallel N; 1 tar én kasse om gangen); fremdriften\n"
    "vises på standard feil når den er en terminal. Ctrl+C starter ingen nye kasser,\n"
    "lar de påbegynte gjøre seg ferdige og avslutter med kode 130.\n"
    "\n"
    "tamrikpos <kommando> --help forklarer hver kommando.\n";

const char* const kTillsHelp =
    "Bruk: tamrikpos tills [--format csv|tsv|json] [-o FIL]\n"
    "\n"
    "De aktive kassene i kasseregisteret (avdeling, avdelingsnavn, kasse), de samme\n"
    "som kassevalget i vinduet tilbyr.\n";

const char* const kFetchHelp =
    "Bruk: tamrikpos fetch [--till AVD/KASSE]... [--parallel N] [--format csv|tsv|json] [-o FIL]\n"
    "\n"
    "Henter TamrikPOS.ini fra de valgte kassene (uten --till: alle aktive) som\n"
    "\"Hent innstillinger\" gjør, og skriver innstillingstabellen: department, till,\n"
    "department_name, type, section, setting, value.\n";

const char* const kChangeFileHelp =
    "\n"
    "Endringsfilen er CSV i UTF-8 med overskrift:\n"
    "  till     AVD/KASSE, eller * for alle hentede kasser\n"
    "  type     TamrikPOS.ini (standard) eller Registeret; kolonnen kan utelates\n"
    "  section  seksjon\n"
    "  setting  innstilling\n"
    "  action   set           ny verdi, legges til der den mangler\n"
    "                         (\"Kopier eller legg til verdi til alle\")\n"
    "           set-existing  bare der innstillingen finnes\n"
    "                         (\"Kopier verdi til alle som eksisterer\")\n"
    "           remove        \"Slett\"\n"
    "           keep          \"Ikke slett\"\n"
    "  value    verdien for set og set-existing; en tom verdi fjerner innstillingen fra\n"
    "           filen, slik en tom Ny verdi gjør\n"
    "Linjene gjelder i rekkefølge.\n";

const char* const kPlanHelp =
    "Bruk: tamrikpos plan ENDRINGER.csv [--till AVD/KASSE]... [--parallel N]\n"
    "\n"
    "Henter kassene, bruker endringsfilen med vinduets regler og viser for hver\n"
    "kasse forskjellen mellom filen den har og filen den ville fått. Ingenting\n"
    "lagres.\n";

const char* const kApplyHelp =
    "Bruk: tamrikpos apply ENDRINGER.csv [--till AVD/KASSE]... [--parallel N] [--immediate] [--yes]\n"
    "                      [--first N | --first AVD/KASSE... --wait TID [--poll TID]]\n"
    "\n"
    "Som plan, viser sammendraget, spør (uten --yes) og oppdaterer kassene som\n"
    "\"Oppdater endringer...\" gjør: lokal kopi i IniFiles, logg, og med --immediate\n"
    "BO_STATUS 2 (\"Umiddelbar virkning\": TamrikPOS startes på nytt). Første feil\n"
    "stopper oppdateringen.\n"
    "\n"
    "Trinnvis utrulling: med --first sendes filene først til de N første kassene\n"
    "(eller de nevnte), og statusen deres leses hvert --poll (standard 30s) til alle\n"
    "har tatt filen i bruk; da sendes resten. Avviker en kasse, kan den ikke leses,\n"
    "eller går --wait ut (90s, 30m, 2h), sendes ingenting mer (kode 1).\n";

const char* const kDeviationsHelp =
    "Bruk: tamrikpos deviations [--till AVD/KASSE]... [--format csv|tsv|json] [-o FIL]\n"
    "\n"
    "Henter kassene (uten --till: alle aktive) og viser \"Avvik\": for hver\n"
    "innstilling (type, seksjon, navn; store og små bokstaver likt) hvor mange av\n"
    "kassene som har den, og hver verdi med kassene som har den. Innstillinger der\n"
    "kassene er uenige, eller der noen mangler den, kommer først. Kolonner: type,\n"
    "section, setting, deviates, tills_with, tills_compared, value, missing, count,\n"
    "tills.\n";

const char* const kHistoryHelp =
    "Bruk: tamrikpos history AVD/KASSE\n"
    "\n"
    "Filene som er hentet fra og sendt til kassen, byte for byte i\n"
    "IniFiles\\historikk\\<avd>_<kasse>\\, eldste først: filnavn, tid og hentet/sendt.\n"
    "Filer eldre enn HistoryDays (standard 90 dager) slettes.\n";

const char* const kRestoreHelp =
    "Bruk: tamrikpos restore AVD/KASSE FIL [--immediate] [--yes]\n"
    "\n"
    "Sender en lagret fil (se tamrikpos history) tilbake som kassens nye\n"
    "TamrikPOS.ini, uendret, som \"Oppdater endringer...\" sender en fil: spør (uten\n"
    "--yes), lokal kopi i IniFiles, logg, og med --immediate BO_STATUS 2. En fil\n"
    "uten innstillinger sendes ikke.\n";

const char* const kStatusHelp =
    "Bruk: tamrikpos status [--till AVD/KASSE]... [--parallel N] [--format csv|tsv|json] [-o FIL]\n"
    "\n"
    "Leser hver kasses BinaryObject (uten lås) og historikken i IniFiles\\historikk\\\n"
    "og sier om kassen har tatt i bruk filen den sist fikk:\n"
    "  venter       en fil ligger og venter på kassen\n"
    "  tatt i bruk  kassen har publisert etter sendingen og ser nøyaktig det som ble sendt\n"
    "  avviker      kassen har publisert etter sendingen og ser noe annet (innstillingene nevnes)\n"
    "  ikke sendt   historikken har ingen fil sendt til kassen\n"
    "  feil         kassen kunne ikke leses\n"
    "Kolonner: department, till, state, sent, published, differences. Avslutningskode 0\n"
    "når alle kassene kunne leses, ellers 1.\n";

struct Invocation {
    QString command;
    bool help = false;
    std::vector<TillRef> tills;
    ExportFormat format = ExportFormat::Csv;
    QString outputFile;
    QString changeFile;
    std::optional<TillRef> historyTill;  // history, restore
    QString historyFile;                 // restore
    bool immediate = false;
    bool yes = false;
    std::optional<int> parallel;
    // A staged rollout (apply): the first wave and how long to wait for it.
    std::optional<int> firstCount;
    std::vector<TillRef> firstTills;
    std::optional<std::chrono::milliseconds> wait;
    std::optional<std::chrono::milliseconds> poll;
    bool rollout() const { return firstCount || !firstTills.empty(); }
};

QString helpOf(const QString& command) {
    if (command == u"tills") return QString::fromUtf8(kTillsHelp);
    if (command == u"fetch") return QString::fromUtf8(kFetchHelp);
    if (command == u"plan") return QString::fromUtf8(kPlanHelp) + QString::fromUtf8(kChangeFileHelp);
    if (command == u"apply") return QString::fromUtf8(kApplyHelp) + QString::fromUtf8(kChangeFileHelp);
    if (command == u"deviations") return QString::fromUtf8(kDeviationsHelp);
    if (command == u"history") return QString::fromUtf8(kHistoryHelp);
    if (command == u"restore") return QString::fromUtf8(kRestoreHelp);
    if (command == u"status") return QString::fromUtf8(kStatusHelp);
    return QString::fromUtf8(kProgramHelp);
}

bool isCommand(const QString& word) {
    return word == u"tills" || word == u"fetch" || word == u"plan" || word == u"apply" ||
           word == u"history" || word == u"deviations" || word == u"restore" || word == u"status";
}

Invocation parse(const QStringList& args) {
    Invocation inv;
    if (args.isEmpty()) throw UsageError(QStringLiteral("kommando mangler"));
    inv.command = args.front();
    if (inv.command == u"--help" || inv.command == u"-h") {
        inv.help = true;
        inv.command.clear();
        return inv;
    }
    if (!isCommand(inv.command)) throw UsageError(QStringLiteral("ukjent kommando '%1'").arg(inv.command));

    const bool kept = inv.command == u"history" || inv.command == u"restore";
    const bool selects = inv.command != u"tills" && !kept;
    const bool exports = inv.command == u"tills" || inv.command == u"fetch" || inv.command == u"deviations" ||
                         inv.command == u"status";
    const bool changes = inv.command == u"plan" || inv.command == u"apply";
    const bool applies = inv.command == u"apply" || inv.command == u"restore";
    QStringList positional;
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        const bool hasInlineValue = arg.startsWith(u"--") && arg.contains(u'=');
        if (hasInlineValue) {
            value = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
        }
        auto takeValue = [&]() {
            if (hasInlineValue) return value;
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("%1 mangler en verdi").arg(arg));
            return args[++i];
        };
        if (arg == u"--help" || arg == u"-h") {
            inv.help = true;
        } else if (arg == u"--till" && selects) {
            const QString text = takeValue();
            const auto ref = TillRef::parse(text);
            if (!ref) throw UsageError(QStringLiteral("--till '%1' er ikke AVD/KASSE").arg(text));
            inv.tills.push_back(*ref);
        } else if (arg == u"--format" && exports) {
            const QString f = takeValue();
            if (f == u"csv")
                inv.format = ExportFormat::Csv;
            else if (f == u"tsv")
                inv.format = ExportFormat::Tsv;
            else if (f == u"json")
                inv.format = ExportFormat::Json;
            else
                throw UsageError(QStringLiteral("ukjent format '%1' (csv, tsv, json)").arg(f));
        } else if ((arg == u"-o" || arg == u"--output") && exports) {
            inv.outputFile = takeValue();
        } else if (arg == u"--parallel" && selects) {
            try {
                inv.parallel = Configuration::parallelFrom(takeValue(), QStringLiteral("--parallel"));
            } catch (const Error& e) {
                throw UsageError(e.message());
            }
        } else if (arg == u"--first" && inv.command == u"apply") {
            const QString text = takeValue();
            bool isNumber = false;
            const int count = text.toInt(&isNumber);
            if (isNumber) {
                if (count < 1 || inv.firstCount || !inv.firstTills.empty())
                    throw UsageError(
                        QStringLiteral("--first %1: ett antall større enn 0, eller kasser AVD/KASSE")
                            .arg(text));
                inv.firstCount = count;
            } else {
                const auto ref = TillRef::parse(text);
                if (!ref || inv.firstCount)
                    throw UsageError(
                        QStringLiteral("--first %1: ett antall større enn 0, eller kasser AVD/KASSE")
                            .arg(text));
                inv.firstTills.push_back(*ref);
            }
        } else if ((arg == u"--wait" || arg == u"--poll") && inv.command == u"apply") {
            const QString text = takeValue();
            const auto duration = text::parseDuration(text);
            if (!duration || duration->count() == 0)
                throw UsageError(QStringLiteral("%1 %2: en tid som 90s, 30m eller 2h").arg(arg, text));
            (arg == u"--wait" ? inv.wait : inv.poll) = *duration;
        } else if (arg == u"--immediate" && applies && !hasInlineValue) {
            inv.immediate = true;
        } else if (arg == u"--yes" && applies && !hasInlineValue) {
            inv.yes = true;
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            throw UsageError(QStringLiteral("ukjent valg '%1' for %2").arg(args[i], inv.command));
        } else {
            positional << args[i];
        }
    }
    if (inv.help) return inv;
    if (inv.rollout() != inv.wait.has_value())
        throw UsageError(
            QStringLiteral("--first og --wait hører sammen: første bølge, og hvor lenge den ventes på"));
    if (inv.poll && !inv.rollout())
        throw UsageError(QStringLiteral("--poll gjelder bare med --first og --wait"));
    if (changes) {
        if (positional.size() != 1)
            throw UsageError(QStringLiteral("%1 trenger én endringsfil").arg(inv.command));
        inv.changeFile = positional.front();
    } else if (kept) {
        const qsizetype wanted = inv.command == u"history" ? 1 : 2;
        if (positional.size() != wanted)
            throw UsageError(inv.command == u"history" ? QStringLiteral("history trenger AVD/KASSE")
                                                       : QStringLiteral("restore trenger AVD/KASSE og FIL"));
        inv.historyTill = TillRef::parse(positional.front());
        if (!inv.historyTill)
            throw UsageError(QStringLiteral("'%1' er ikke AVD/KASSE").arg(positional.front()));
        if (wanted == 2) inv.historyFile = positional.back();
    } else if (!positional.isEmpty()) {
        throw UsageError(QStringLiteral("uventet argument '%1'").arg(positional.front()));
    }
    return inv;
}

bool sameTill(const TKasseItem& item, const TillRef& ref) {
    return text::equalsIgnoringCase(text::trimmed(item.Avdnr), ref.department) &&
           text::equalsIgnoringCase(text::trimmed(item.Kassenr), ref.till);
}

// Every till a change line names must be among the chosen tills.
void checkTillsOf(const std::vector<ChangeLine>& changes, const std::vector<TKasseItem>& chosen) {
    for (const ChangeLine& line : changes) {
        if (!line.till) continue;
        if (std::none_of(chosen.begin(), chosen.end(),
                         [&](const TKasseItem& item) { return sameTill(item, *line.till); }))
            throw UsageError(
                QStringLiteral("linje %1, felt till: ukjent kasse %2 (ikke blant de valgte kassene)")
                    .arg(line.lineNumber)
                    .arg(line.till->text()));
    }
}

QString nameOf(const TillPlan& plan) { return text::escapedControls(plan.department + u'/' + plan.till); }

}  // namespace

Tamrikpos::Tamrikpos(QString applicationFolder, QTextStream& out, QTextStream& err, QTextStream& in,
                     std::function<QDateTime()> clock)
    : applicationFolder_(std::move(applicationFolder)),
      out_(out),
      err_(err),
      in_(in),
      clock_(std::move(clock)) {}

void Tamrikpos::complain(const QString& message) {
    err_ << "tamrikpos: " << text::escapedControls(message) << '\n';
}

void Tamrikpos::guide(const ConfigurationMissing& missing) {
    // The program's own text, names already escaped: its lines stay lines.
    err_ << "tamrikpos: " << missing.message() << '\n';
}

int Tamrikpos::run(const QStringList& arguments) {
    Invocation inv;
    std::vector<ChangeLine> changes;
    try {
        inv = parse(arguments);
        if (inv.help) {
            out_ << helpOf(inv.command);
            return ExitAllDone;
        }
        if (!inv.changeFile.isEmpty()) changes = ChangeFile::load(inv.changeFile);
    } catch (const UsageError& e) {
        complain(e.message());
        err_ << "Se tamrikpos " << (isCommand(arguments.value(0)) ? arguments.value(0) + u' ' : QString())
             << "--help\n";
        return ExitBadUsage;
    }

    if (inv.command == u"history") return listHistory(*inv.historyTill);

    ConsoleHost host(err_, in_, clock_);
    host.setAssumeYes(inv.yes);
    host.setShowProgress(showProgress_);
    host.setCancelRequest(interrupted_);
    const auto interrupted = [this] { return interrupted_ && interrupted_(); };
    try {
        FleetSession session(applicationFolder_, host, clock_);
        if (inv.parallel) session.setParallel(*inv.parallel);

        // Output to a file is written whole or not at all: gathered here,
        // then written and checked in one go.
        std::unique_ptr<AtomicFile> file;
        QString fileText;
        QTextStream fileStream(&fileText);
        QTextStream* out = &out_;
        auto openOutput = [&] {
            if (inv.outputFile.isEmpty()) return;
            file = std::make_unique<AtomicFile>(inv.outputFile);
            file->open();
            out = &fileStream;
        };
        auto closeOutput = [&] {
            if (!file) return;
            fileStream.flush();
            file->write(fileText.toUtf8());
            file->commit();
        };

        if (inv.command == u"tills") {
            std::vector<QStringList> records;
            // Listed as read: a NULL shows as nothing, as in the selection dialog.
            for (const OfferedTill& till : session.offeredTills())
                records.push_back({text::trimmed(till.ik_avdelingsnummer.toString()),
                                   till.ku_adresse1.toString(),
                                   text::trimmed(till.ikk_kassenummer.toString())});
            openOutput();
            writeRecords({"department", "department_name", "till"}, records, inv.format, *out);
            closeOutput();
            return ExitAllDone;
        }

        if (inv.command == u"restore") {
            bool sent = false;
            try {
                sent = session.restore(*inv.historyTill, inv.historyFile, inv.immediate);
            } catch (const UsageError& e) {
                complain(e.message());
                return ExitBadUsage;
            }
            if (!sent) err_ << "tamrikpos: avbrutt, ingenting er sendt\n";
            return sent ? ExitAllDone : ExitTillFailed;
        }

        std::vector<TKasseItem> chosen;
        try {
            chosen = session.choose(inv.tills);
            checkTillsOf(changes, chosen);
        } catch (const UsageError& e) {
            complain(e.message());
            return ExitBadUsage;
        }
        if (inv.command == u"fetch" || inv.command == u"deviations" || inv.command == u"status")
            openOutput();  // before fetching: a bad path costs no visit

        if (inv.command == u"status") {
            const std::vector<TillStatus> states = session.readStates(chosen);
            if (interrupted()) {
                err_ << "tamrikpos: avbrutt (Ctrl+C), ingenting skrevet\n";
                return ExitInterrupted;
            }
            std::vector<QStringList> records;
            bool allRead = true;
            const auto time = [](const std::optional<QDateTime>& when) {
                return when ? text::formatDateTime(QLatin1String(text::kLogTimePattern), *when) : QString();
            };
            for (const TillStatus& till : states) {
                allRead = allRead && till.state.kind != TillStateKind::Failed;
                records.push_back({till.department, till.till, tillStateName(till.state.kind),
                                   time(till.state.sent), time(till.state.published),
                                   till.state.differences.join(QStringLiteral("; "))});
            }
            writeRecords({"department", "till", "state", "sent", "published", "differences"}, records,
                         inv.format, *out);
            closeOutput();
            out->flush();
            err_ << tillStateCounts([&] {
                std::vector<TillState> only;
                for (const TillStatus& till : states) only.push_back(till.state);
                return only;
            }()) << '\n';
            return allRead ? ExitAllDone : ExitTillFailed;
        }

        session.fetch(chosen);
        if (interrupted()) {
            err_ << "tamrikpos: avbrutt (Ctrl+C), ingenting skrevet\n";
            return ExitInterrupted;
        }
        const QStringList failed = session.failedTills();
        auto reportFailed = [&] {
            for (const QString& till : failed) complain(QStringLiteral("kasse %1 feilet").arg(till));
        };

        if (inv.command == u"deviations") {
            writeRecords(deviationHeader(), session.deviations(), inv.format, *out);
            closeOutput();
            reportFailed();
            return failed.isEmpty() ? ExitAllDone : ExitTillFailed;
        }
        if (inv.command == u"fetch") {
            exportRows(session.workbench().memInnstilling(), session.grid().displayOrder(), inv.format, *out);
            closeOutput();
            reportFailed();
            return failed.isEmpty() ? ExitAllDone : ExitTillFailed;
        }

        session.apply(changes);
        const std::vector<TillPlan> plans = session.plan();
        for (const TillPlan& plan : plans) {
            if (plan.waitingSince)
                out_ << "# " << nameOf(plan) << ": " << waitingSinceText(*plan.waitingSince)
                     << " på å bli tatt i bruk; forskjellen er mot den\n";
            switch (plan.outcome) {
                case TillPlan::Outcome::NotFetched:
                    out_ << "# " << nameOf(plan) << ": ikke hentet, får ingen ny fil\n";
                    break;
                case TillPlan::Outcome::NoFile:
                    if (plan.why == NotSent::Unreadable)
                        out_ << "# " << nameOf(plan) << ": filen den har " << plan.unreadable
                             << ", får ingen ny fil\n";
                    else
                        out_ << "# " << nameOf(plan) << ": ingen innstillinger, får ingen ny fil\n";
                    break;
                case TillPlan::Outcome::NewFile: {
                    if (!plan.failure.isEmpty()) {
                        out_ << "# " << nameOf(plan) << ": vil feile: " << text::escapedControls(plan.failure)
                             << '\n';
                        break;
                    }
                    const QStringList diff =
                        unifiedDiff(plan.currentFile, plan.newFile, nameOf(plan) + QStringLiteral(" nå"),
                                    nameOf(plan) + QStringLiteral(" ny"));
                    if (diff.isEmpty()) {  // the till already has exactly this file
                        out_ << "# " << nameOf(plan) << ": ny fil, uendret\n";
                        break;
                    }
                    const auto added = std::count_if(diff.begin() + 2, diff.end(),
                                                     [](const QString& l) { return l.startsWith(u'+'); });
                    const auto removed = std::count_if(diff.begin() + 2, diff.end(),
                                                       [](const QString& l) { return l.startsWith(u'-'); });
                    out_ << "# " << nameOf(plan) << ": ny fil, " << added << " linjer inn, " << removed
                         << " linjer ut; innstillinger " << plan.changes.added << " lagt til, "
                         << plan.changes.changed << " endret, " << plan.changes.removed << " fjernet\n";
                    if (inv.command == u"plan")
                        for (const QString& line : diff) out_ << line << '\n';
                    break;
                }
            }
        }
        out_.flush();
        if (inv.command == u"plan") {
            reportFailed();
            return failed.isEmpty() ? ExitAllDone : ExitTillFailed;
        }

        host.resetDeclined();
        if (inv.rollout()) {
            RolloutPlan plan;
            plan.wait = *inv.wait;
            plan.poll = inv.poll.value_or(std::chrono::seconds(30));
            try {
                if (inv.firstCount)
                    plan.firstWave = firstTillsToSend(session.workbench(), session.grid(), *inv.firstCount);
                for (const TillRef& ref : inv.firstTills) plan.firstWave.push_back(session.tillNamed(ref));
            } catch (const UsageError& e) {
                complain(e.message());
                return ExitBadUsage;
            }
            if (plan.firstWave.empty()) {
                complain(QStringLiteral("ingen kasse i første bølge kan få ny fil; ingenting er sendt"));
                return ExitTillFailed;
            }
            const auto waitBetweenPolls =
                waitBetweenPolls_ ? waitBetweenPolls_ : [&](std::chrono::milliseconds span) {
                    // Asleep, but Ctrl+C ends the waiting at once.
                    for (auto waited = std::chrono::milliseconds(0); waited < span && !interrupted();
                         waited += std::chrono::milliseconds(100))
                        QThread::msleep(100);
                };
            try {
                const FleetSession::RolloutEnd end =
                    session.rollout(plan, inv.immediate, waitBetweenPolls, interrupted,
                                    [&host](const QString& line) { host.showProgressLine(line); });
                host.endProgress();
                switch (end) {
                    case FleetSession::RolloutEnd::Declined:
                        err_ << "tamrikpos: avbrutt, ingen kasse er oppdatert\n";
                        return ExitTillFailed;
                    case FleetSession::RolloutEnd::Interrupted:
                        err_ << "tamrikpos: avbrutt (Ctrl+C); ingenting mer er sendt\n";
                        return ExitInterrupted;
                    case FleetSession::RolloutEnd::Stopped:
                        return ExitTillFailed;
                    case FleetSession::RolloutEnd::AllSent:
                        break;
                }
                if (interrupted()) {
                    err_ << "tamrikpos: avbrutt (Ctrl+C); kassene som ikke fikk ny fil er nevnt i loggen\n";
                    return ExitInterrupted;
                }
                reportFailed();
                return failed.isEmpty() ? ExitAllDone : ExitTillFailed;
            } catch (const std::exception& e) {
                complain(dynamic_cast<const Error*>(&e) ? static_cast<const Error&>(e).message()
                                                        : QString::fromLocal8Bit(e.what()));
                err_ << "tamrikpos: utrullingen stoppet; kassene som ikke fikk ny fil er nevnt i loggen\n";
                return ExitTillFailed;
            }
        }
        try {
            session.update(inv.immediate);
            if (interrupted()) {
                err_ << "tamrikpos: avbrutt (Ctrl+C); kassene som ikke fikk ny fil er nevnt i loggen\n";
                return ExitInterrupted;
            }
        } catch (const TillsInConflict& e) {
            // Each till is named with its settings in the log; the others were sent.
            complain(e.message());
            reportFailed();
            return ExitTillFailed;
        } catch (const std::exception& e) {
            const QString message = dynamic_cast<const Error*>(&e) ? static_cast<const Error&>(e).message()
                                                                   : QString::fromLocal8Bit(e.what());
            const TillRow& at = session.workbench().memKasse().current();
            complain(QStringLiteral("oppdateringen stoppet ved kasse %1/%2: %3")
                         .arg(at.departmentForMessages(), at.tillForMessages(), message));
            reportFailed();
            return ExitTillFailed;
        }
        if (host.declined()) {
            err_ << "tamrikpos: avbrutt, ingen kasse er oppdatert\n";
            return ExitTillFailed;
        }
        reportFailed();
        return failed.isEmpty() ? ExitAllDone : ExitTillFailed;
    } catch (const ConfigurationMissing& e) {
        guide(e);
        return ExitTillFailed;
    } catch (const Error& e) {
        complain(e.message());
        return ExitTillFailed;
    } catch (const std::exception& e) {
        complain(QString::fromLocal8Bit(e.what()));
        return ExitTillFailed;
    }
}

int Tamrikpos::listHistory(const TillRef& till) {
    try {
        const Configuration configuration =
            Configuration::load(applicationFolder_ + QLatin1String(Configuration::kFileName));
        const TillHistory history(applicationFolder_, configuration.historyDays, clock_);
        for (const HistoryEntry& entry : history.entries(till.department, till.till))
            out_ << entry.fileName << "  " << entry.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                 << "  " << historyDirectionName(entry.direction) << '\n';
        out_.flush();
        return ExitAllDone;
    } catch (const ConfigurationMissing& e) {
        guide(e);
        return ExitTillFailed;
    } catch (const Error& e) {
        complain(e.message());
        return ExitTillFailed;
    }
}

}  // namespace tamrik::cli
