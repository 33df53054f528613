#include "workbench/TillWorkflows.h"

#include "data/TillLink.h"
#include "support/AtomicFile.h"
#include "support/CleanupOnExit.h"
#include "support/Error.h"
#include "support/OrderedWorkPool.h"
#include "support/Text.h"
#include "workbench/NotSent.h"
#include "workbench/PooledRun.h"
#include "workbench/RestoreRun.h"
#include "workbench/SettingText.h"
#include "workbench/TillSend.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace tamrik {

namespace {

QString tillIdentity(const TillRow& till) {
    return tillInMessages(till.Ik_Avdelingsnummer, till.Ik_Kassenummer);
}

// What a worker brings back from a till.
struct Fetched {
    bool ok = false;
    PackedLines lines;  // of the file the till will see next
    FileStamps stamps;
    std::optional<QDateTime> waitingSince;  // invalid when the waiting row has no time
    QString unreadable;                     // what of that file could not be read
    QString failure;                        // why the till could not be fetched
    bool inClear = false;                   // connected without TLS under Encrypt=request
    TillState state;
};

// A connection Encrypt=request let go on without TLS, named with its server.
QString inClearWarning(const QString& what, const QString& server) {
    return QStringLiteral(
               "%1 på %2 tilbyr ikke kryptering: innloggingen med passordet og alt etter den gikk "
               "ukryptert over nettet (Encrypt=request i %3; bruk Encrypt=require)")
        .arg(what, text::escapedControls(text::trimmed(server)), QLatin1String(Configuration::kFileName));
}

QString tillInClearWarning(const TillRow& till) {
    return inClearWarning(
        QStringLiteral("Avd. %1 kasse %2").arg(till.departmentForMessages(), till.tillForMessages()),
        till.Ikk_Server);
}

// What every run that connects says first of how its connections are kept.
void logConnectionWarnings(const TillWorkflows::Dependencies& d) {
    for (const QString& warning : d.configuration.connectionWarnings()) d.events.AddToLog(warning, true);
    if (d.catalogue.connectedInClear())
        d.events.AddToLog(inClearWarning(QStringLiteral("Den sentrale databasen"), d.configuration.server),
                          true);
}

struct StoreJob {
    TillRow till;
    std::optional<TillFile> file;  // none for a till the update stopped before
    TillBase base;                 // what the fetch saw of the till
    QDateTime writtenAt;           // for the header of a rebuilt file
    bool immediate = false;
    QString applicationFolder;  // where the local copy goes
    UnchangedTills unchanged = UnchangedTills::Skip;
};

struct TillUpdateOutcome {
    enum class Kind { Sent, Unchanged, NotSent, Failed, Conflict, PassedOver } kind = Kind::Failed;
    std::optional<tamrik::NotSent> why;  // NotSent: the reason, if there is one
    QStringList lines;                   // Sent: the lines stored
    FileStamps after;                    // Sent: the till's files right after the store
    std::optional<int> rebuiltOn;        // Sent on the till's newer files: how many settings they changed
    QString keepFailure;                 // Sent, but not kept in the history: why
    QString copyFailure;                 // Sent, but no local copy made: why
    QString failure;                     // Failed, Conflict
    bool inClear = false;                // connected without TLS under Encrypt=request
};

// A till this run has just left a file for: it waits, until the states are read again.
TillState justSent(const std::optional<TillState>& before, const QDateTime& now) {
    TillState state;
    state.kind = TillStateKind::Waiting;
    state.sent = now;
    state.waiting = now;
    if (before) state.published = before->published;
    return state;
}

// "Hent innstillinger" once the tills are chosen: each till's file into the table.
class FetchRun : public PooledRun<TillRow, Fetched> {
public:
    explicit FetchRun(const TillWorkflows::Dependencies& d)
        : PooledRun(d, WorkflowActivity::Fetching, d.workbench.memKasse().count(), &fetchTill,
                    [](const Fetched& fetched) { return !fetched.ok; }),
          d_(d),
          // The grid follows once, when every till is in, rather than
          // rebuilding a growing table after each till.
          suspension_(std::in_place, d.workbench.memInnstilling()) {
        TillList& tills = d_.workbench.memKasse();
        for (tills.first(); !tills.eof(); tills.next()) pool().submit(tills.current());
        begin();
    }

private:
    static Fetched fetchTill(TillLink& link, WorkerStatus& status, const TillRow& till) {
        Fetched fetched;
        TillFiles files;
        try {
            link.connectToTill(till);
            fetched.inClear = link.connectedInClear();
            status.set(QStringLiteral("Henter TamrikPOS.ini innstillinger på kasse %1 på avdeling %2 ...")
                           .arg(till.tillForMessages(), till.departmentForMessages()));
            files = link.fetchTillFiles();
            // A file waiting for the till is what it will see next: the
            // rows start from it, never from the published file behind it.
            if (const ExchangeFile* next = files.next()) {
                // Decoded into one block here, on the worker: the table's
                // thread reads the rows from it and keeps it as it is.
                SettingsFileBytes::DecodedPacked decoded = link.decodeSettingsFilePacked(next->bytes);
                fetched.lines = std::move(decoded.lines);
                fetched.unreadable = decoded.problem();
            }
            fetched.stamps = files.stamps();
            if (files.waiting) fetched.waitingSince = files.waiting->writtenAt;
            fetched.ok = true;
        } catch (const std::exception& e) {
            fetched.failure = failureOf(e, till);
            fetched.state = failedTillState(fetched.failure);
            return fetched;
        } catch (...) {
            fetched.failure = QStringLiteral("ukjent feil");
            fetched.state = failedTillState(fetched.failure);
            return fetched;
        }
        try {
            fetched.state =
                decideTillState(files, link.history(), till.departmentForMessages(), till.tillForMessages(),
                                [&link](const QByteArray& bytes) { return link.readSettingsFile(bytes); });
        } catch (const std::exception& e) {
            fetched.state = failedTillState(messageOf(e));
        }
        return fetched;
    }

    bool step() override { return applyReady(); }

    void apply(Outcome& outcome) override {
        TillList& tills = d_.workbench.memKasse();
        tills.moveTo(outcome.index);
        const TillRow& till = tills.current();
        if (!outcome.result) {
            // Cancelled before it was reached: no settings, so never a file.
            d_.workbench.markNotRead(till, SettingsWorkbench::NotRead::FetchFailed);
            ++notStarted_;
            return;
        }
        bool ok = outcome.result->ok;
        if (outcome.result->inClear) d_.events.AddToLog(tillInClearWarning(till), true);
        QString failure = outcome.result->failure;
        if (ok) {
            try {
                const QString department = till.departmentForMessages();
                const QString tillNumber = till.tillForMessages();
                // Nothing published, or a file without setting lines: a file
                // built from the table would replace the till's whole
                // configuration with nothing.
                const Fetched& fetched = *outcome.result;
                if (d_.workbench.LoadSettingsRows(department, tillNumber, fetched.lines) == 0)
                    d_.workbench.markNotRead(till, SettingsWorkbench::NotRead::NothingRead);
                const PackedLines kept = fetched.lines.kept();
                d_.workbench.fetchedFiles().keep(
                    till, TillBase{kept, fetched.stamps, fetched.stamps, kept, fetched.waitingSince});
                if (d_.fetched) d_.fetched(till);
                d_.events.AddToLog(
                    QStringLiteral("Hentet TamrikPOS.ini fra avd. %1 kasse %2").arg(department, tillNumber),
                    false);
                if (!fetched.unreadable.isEmpty()) {
                    // Shown, but never sent a file built from this text.
                    d_.workbench.markUnreadable(till, fetched.unreadable);
                    d_.events.AddToLog(
                        QStringLiteral("TamrikPOS.ini fra avd. %1 kasse %2 %3; kassen får ingen ny fil")
                            .arg(department, tillNumber, fetched.unreadable),
                        true);
                }
                if (fetched.waitingSince)
                    d_.events.AddToLog(
                        QStringLiteral("Avd. %1 kasse %2: en ny TamrikPOS.ini %3 på å bli tatt "
                                       "i bruk; innstillingene er hentet fra den")
                            .arg(department, tillNumber, waitingSinceText(*fetched.waitingSince)),
                        false);
            } catch (const std::exception& e) {
                ok = false;
                failure = failureOf(e, till);
            }
        }
        if (!ok) {
            // One line per failed till (why shows in the till's state). The
            // till keeps what it had loaded, but is never sent a file.
            d_.workbench.markNotRead(till, SettingsWorkbench::NotRead::FetchFailed);
            d_.events.AddToLog(QStringLiteral("Klarte ikke å hente TamrikPOS.ini innstillinger fra ") +
                                   tillIdentity(till) + QStringLiteral(": ") + failure,
                               true);
        }
        d_.workbench.setTillState(till, ok ? outcome.result->state : failedTillState(failure));
        applied(!ok, *outcome.result);
    }

    void complete() override {
        if (cancelled()) {
            // What was fetched stays; a till never reached has no settings in
            // the table and is never sent a file built from nothing.
            d_.events.AddToLog(
                QStringLiteral("Henting av TamrikPOS.ini fra kasser avbrutt; %1 kasser ble ikke hentet.")
                    .arg(notStarted_),
                false);
            return;
        }
        d_.events.AddToLog(QStringLiteral("Fullført henting av TamrikPOS.ini fra kasser."), false);
    }

    void release() override {
        PooledRun::release();
        suspension_.reset();
        d_.workbench.clearDirty();
    }

    const TillWorkflows::Dependencies& d_;
    std::optional<DisplaySuspension> suspension_;
    int notStarted_ = 0;
};

// "Les status på nytt": each till's state, read without a lock.
class StatesRun : public PooledRun<TillRow, TillState> {
public:
    StatesRun(const TillWorkflows::Dependencies& d, std::vector<int> read)
        : PooledRun(d, WorkflowActivity::ReadingStates, int(read.size()), &readTill,
                    [](const TillState& state) { return state.kind == TillStateKind::Failed; }),
          d_(d),
          read_(std::move(read)) {
        for (int index : read_) pool().submit(d_.workbench.memKasse().at(index));
        begin();
    }

private:
    static TillState readTill(TillLink& link, WorkerStatus&, const TillRow& till) {
        try {
            link.connectToTill(till);
            return decideTillState(link.readTillFiles(), link.history(), till.departmentForMessages(),
                                   till.tillForMessages(),
                                   [&link](const QByteArray& bytes) { return link.readSettingsFile(bytes); });
        } catch (const std::exception& e) {
            return failedTillState(messageOf(e));
        }
    }

    bool step() override { return applyReady(); }

    void apply(Outcome& outcome) override {
        const TillState state =
            outcome.result ? *outcome.result : failedTillState(QStringLiteral("avbrutt før kassen ble lest"));
        const TillRow& till = d_.workbench.memKasse().at(read_[size_t(outcome.index)]);
        d_.workbench.setTillState(till, state);
        states_.push_back({till.key(), state});
        applied(state.kind == TillStateKind::Failed && !outcome.result, state);
    }

    void complete() override {}

    const TillWorkflows::Dependencies& d_;
    const std::vector<int> read_;  // till indexes, in the order read
};

// "Oppdater endringer..." once its questions are answered: each till's new file.
// How the tills of the working till list (of one wave) stand before an update.
struct UpdateCounts {
    int inWave = 0;
    int gettingAFile = 0;
    int unchanged = 0;  // would get a file but for changing nothing
};
UpdateCounts countUpdate(const SettingsWorkbench& workbench, const GridRows& grid,
                         const TillWorkflows::Wave& wave) {
    UpdateCounts counts;
    const TillList& tills = workbench.memKasse();
    if (!tills.isOpen()) return counts;
    for (int i = 0; i < tills.count(); ++i) {
        const TillRow& till = tills.at(i);
        if (wave.only && !wave.only->contains(till.key())) continue;
        ++counts.inWave;
        const std::optional<NotSent> why = whyNotSent(workbench, grid, till, wave.unchanged);
        if (!why)
            ++counts.gettingAFile;
        else if (*why == NotSent::Unchanged)
            ++counts.unchanged;
    }
    return counts;
}

class UpdateRun : public PooledRun<StoreJob, TillUpdateOutcome> {
public:
    // `gettingAFile`: how many tills of the wave the update sends a file (countUpdate).
    UpdateRun(const TillWorkflows::Dependencies& d, bool immediate, const TillWorkflows::Wave& wave,
              int gettingAFile)
        // The progress counts the tills that get a file.
        : PooledRun(
              d, WorkflowActivity::Updating, gettingAFile, &storeTill,
              [](const TillUpdateOutcome& stored) {
                  return stored.kind == TillUpdateOutcome::Kind::Failed ||
                         stored.kind == TillUpdateOutcome::Kind::Conflict;
              },
              // A failure starts no further till, right where it happens; a
              // conflict concerns its own till only.
              [](const TillUpdateOutcome& stored) { return stored.kind == TillUpdateOutcome::Kind::Failed; }),
          d_(d),
          immediate_(immediate),
          only_(wave.only),
          unchanged_(wave.unchanged),
          tills_(d.workbench.memKasse().count()),
          writer_(d.workbench, d.grid, d.events, d.applicationFolder, d.clock),
          // The grid follows once, at the end, instead of rebuilding the
          // whole table per till.
          suspension_(std::in_place, d.workbench.memInnstilling()),
          ahead_(2 * std::max(1, d.configuration.parallel)) {
        begin();
    }

private:
    static TillUpdateOutcome storeTill(TillLink& link, WorkerStatus&, const StoreJob& job) {
        TillUpdateOutcome stored;
        try {
            TillSend send(job.till, job.file.value(), job.base, job.writtenAt, job.unchanged);
            link.connectToTill(job.till);
            stored.inClear = link.connectedInClear();
            const TillLink::StoreReceipt done = link.storeDecidedSettingsFile(
                [&](const TillFiles& now) {
                    return send.decide(
                        now, [&link](const QByteArray& bytes) { return link.decodeSettingsFile(bytes); },
                        link.history());
                },
                job.immediate);
            if (!done.stored) {
                stored.kind = TillUpdateOutcome::Kind::Unchanged;
                return stored;
            }
            stored.lines = send.lines();
            stored.after = FileStamps{done.before.published, fingerprintOf(done.bytes)};
            if (send.rebuilt()) stored.rebuiltOn = send.changedOnTill();
            stored.keepFailure = done.keepFailure;
            stored.kind = TillUpdateOutcome::Kind::Sent;
            // Here, beside the other workers, rather than on the table's
            // thread: the copy waits on the disk.
            try {
                saveLocalCopy(job.applicationFolder, job.till, done.bytes);
            } catch (const std::exception& e) {
                stored.copyFailure = messageOf(e);
            }
        } catch (const SendConflict& e) {
            stored.kind = TillUpdateOutcome::Kind::Conflict;
            stored.failure = e.message();
        } catch (const std::exception& e) {
            stored.failure = messageOf(e);
        } catch (...) {
            stored.failure = QStringLiteral("Ukjent feil");
        }
        return stored;
    }

    // Each till's file is built here, on the table's thread, a little ahead
    // of the workers; they connect, check the bytes and store.
    bool step() override {
        const auto started = std::chrono::steady_clock::now();
        if (applyReady()) return true;
        bool handedOut = false;
        while (built_ < tills_) {
            if (pool().stopped()) {
                // Not started: they come back without a result, in their place.
                for (; built_ < tills_; ++built_) submitUnbuilt(built_);
                return true;
            }
            if (pool().queued() >= ahead_) break;
            build(built_++);
            handedOut = true;
            if (turnUsedUp(started)) return true;
        }
        // What needed no worker is ready at once.
        return handedOut;
    }

    bool allApplied() const override { return built_ >= tills_ && PooledRun::allApplied(); }

    bool passedOver(const TillRow& till) const { return only_ && !only_->contains(till.key()); }

    void submitPassedOver() {
        TillUpdateOutcome passedOver;
        passedOver.kind = TillUpdateOutcome::Kind::PassedOver;
        pool().submitDone(std::move(passedOver), false);
    }

    void submitUnbuilt(int index) {
        const TillRow& till = d_.workbench.memKasse().at(index);
        if (passedOver(till))
            submitPassedOver();
        else
            pool().submit(StoreJob{till, {}, {}, {}, immediate_, d_.applicationFolder, unchanged_});
    }

    void build(int index) {
        TillList& tills = d_.workbench.memKasse();
        tills.moveTo(index);
        const TillRow till = tills.current();
        if (passedOver(till)) return submitPassedOver();
        try {
            // Decided before connecting: a till that could not be read at
            // fetch time, or that the grid's filter shows only in part, is
            // not visited, so it cannot stop the others.
            SettingsFileWriter::Outcome prepared = writer_.prepare(till, unchanged_);
            const TillBase* base = d_.workbench.fetchedFiles().of(till);
            if (prepared.file && !base)
                throw Error(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: filen den ble "
                                           "hentet fra er ukjent")
                                .arg(tillIdentity(till)));
            if (prepared.file) {
                pool().submit(StoreJob{till, std::move(prepared.file), *base, d_.clock.now(), immediate_,
                                       d_.applicationFolder, unchanged_});
            } else {
                TillUpdateOutcome notSent;
                notSent.kind = TillUpdateOutcome::Kind::NotSent;
                notSent.why = prepared.whyNot;
                pool().submitDone(std::move(notSent), false);
            }
        } catch (const std::exception& e) {
            TillUpdateOutcome failed;
            failed.failure = messageOf(e);
            pool().submitDone(std::move(failed));
            pool().stop();
        }
    }

    void apply(Outcome& outcome) override {
        TillList& tills = d_.workbench.memKasse();
        tills.moveTo(outcome.index);
        const TillRow& till = tills.current();
        if (!outcome.result) {
            leftWithoutFile_.push_back(outcome.index);
            ++notSent_;
            return;
        }
        const TillUpdateOutcome& stored = *outcome.result;
        if (stored.kind == TillUpdateOutcome::Kind::PassedOver) {  // another wave's till
            applied(false, stored);
            return;
        }
        if (stored.inClear) d_.events.AddToLog(tillInClearWarning(till), true);
        QString failure = stored.failure;
        if (stored.kind == TillUpdateOutcome::Kind::NotSent ||
            stored.kind == TillUpdateOutcome::Kind::Unchanged) {
            const std::optional<NotSent> why =
                stored.kind == TillUpdateOutcome::Kind::Unchanged ? NotSent::Unchanged : stored.why;
            writer_.recordNotSent(till, why);
            ++(why == NotSent::Unchanged ? unchangedTills_ : notSent_);
        } else if (stored.kind == TillUpdateOutcome::Kind::Sent) {
            const QDateTime now = d_.clock.now();
            const PackedLines lines(stored.lines);
            d_.workbench.fetchedFiles().sent(till, stored.after, lines, now);
            d_.workbench.setTillState(till, justSent(d_.workbench.tillState(till), now));
            sentFiles_.push_back({till, lines});
            if (stored.rebuiltOn)
                d_.events.AddToLog(QStringLiteral("Avd. %1 kasse %2: %3")
                                       .arg(till.departmentForMessages(), till.tillForMessages(),
                                            rebuiltText(*stored.rebuiltOn)),
                                   false);
            // The till has its file: that is logged first, whatever became of the copy.
            writer_.recordSent(till);
            // The till holds its new file; only the copy is missing.
            if (!stored.copyFailure.isEmpty()) failure = stored.copyFailure;
            // Sent all the same; the run stops, as for any failure.
            if (failure.isEmpty() && !stored.keepFailure.isEmpty())
                failure =
                    QStringLiteral("filen er sendt, men ikke lagret i historikken: ") + stored.keepFailure;
        } else if (stored.kind == TillUpdateOutcome::Kind::Conflict) {
            // Not sent, and the others go on: the run fails at its end.
            // Its rows are older than what it has now.
            d_.workbench.markOutdated(till.key());
            d_.events.AddToLog(stored.failure, true);
            conflicts_.push_back(outcome.index);
            ++failedTills_;
            applied(true, stored);
            return;
        } else {
            leftWithoutFile_.push_back(outcome.index);
            ++failedTills_;
        }
        const bool failed = !failure.isEmpty();
        if (failed) {
            d_.events.AddToLog(
                QStringLiteral("Oppdateringen stoppet ved %1: %2").arg(tillIdentity(till), failure), true);
            if (!firstFailure_) firstFailure_.emplace(outcome.index, failure);
            pool().stop();
        }
        applied(failed, stored);
    }

    void complete() override {
        TillList& tills = d_.workbench.memKasse();
        if (firstFailure_ || cancelled())
            for (int index : leftWithoutFile_) {
                tills.moveTo(index);
                d_.events.AddToLog(notSentLine(tills.current(), NotSent::UpdateStopped), false);
            }
        if (cancelled() && !firstFailure_) {
            d_.events.AddToLog(
                QStringLiteral("Oppdatering av endringer til kasser avbrutt; %1 kasser fikk ikke "
                               "ny TamrikPOS.ini fil.")
                    .arg(leftWithoutFile_.size()),
                false);
            return;
        }
        logSummary(firstFailure_ ? QStringLiteral("stoppet") : QStringLiteral("fullført"));
        if (firstFailure_) {
            // The caller reports the failure at the till where it happened.
            tills.moveTo(firstFailure_->first);
            throw Error(firstFailure_->second);
        }
        if (conflicts_.empty()) return;
        QStringList named;
        for (int index : conflicts_) named << tillIdentity(tills.at(index));
        tills.moveTo(conflicts_.front());
        throw TillsInConflict(
            QStringLiteral("%1 kasser fikk ikke ny TamrikPOS.ini fil fordi kassen har endret de "
                           "samme innstillingene siden hentingen: %2. Hent innstillingene på "
                           "nytt.")
                .arg(conflicts_.size())
                .arg(named.join(QStringLiteral(", "))));
    }

    // "Oppdatering av endringer til kasser fullført: 3 sendt, 57 uendret, 0 ikke sendt, 0 feilet."
    void logSummary(const QString& how) const {
        d_.events.AddToLog(
            QStringLiteral("Oppdatering av endringer til kasser %1: %2 sendt, %3 uendret, %4 ikke sendt, %5 "
                           "feilet.")
                .arg(how)
                .arg(sentFiles_.size())
                .arg(unchangedTills_)
                .arg(notSent_)
                .arg(failedTills_),
            false);
    }

    void release() override {
        PooledRun::release();
        // The grid follows once, with the sent tills' files in their rows.
        const CleanupOnExit resume([this] { suspension_.reset(); });
        d_.workbench.showSentFiles(sentFiles_);
    }

    const TillWorkflows::Dependencies& d_;
    const bool immediate_;
    const std::optional<QSet<TillKey>> only_;
    const UnchangedTills unchanged_;
    const int tills_;  // of the working till list
    SettingsFileWriter writer_;
    std::optional<DisplaySuspension> suspension_;
    const int ahead_;
    int built_ = 0;
    std::optional<std::pair<int, QString>> firstFailure_;  // till index, message
    std::vector<int> leftWithoutFile_;                     // till indexes
    std::vector<int> conflicts_;                           // till indexes
    std::vector<SettingsWorkbench::SentFile> sentFiles_;   // in till-list order
    int unchangedTills_ = 0;  // not sent: the file would change nothing the till sees
    int notSent_ = 0;         // not sent by the update's other rules, or never started
    int failedTills_ = 0;     // could not be sent: a failure or a conflict
};

}  // namespace

TillWorkflows::TillWorkflows(Dependencies dependencies) : d_(std::move(dependencies)) {}

void TillWorkflows::requestCancel() {
    if (running()) current_->cancel();
}

void TillWorkflows::refuseASecondRun() const {
    if (running())
        throw Error(QStringLiteral("Kassene arbeides med allerede; vent til det er ferdig eller avbryt"));
}

std::unique_ptr<FleetRun> TillWorkflows::started(std::unique_ptr<FleetRun> run) {
    current_ = run.get();
    return run;
}

std::unique_ptr<FleetRun> TillWorkflows::startFetch() {
    refuseASecondRun();
    if (d_.workbench.IsDirty() && !d_.prompts.askYesNo(QString::fromUtf8(kFetchOverUnsentQuestion),
                                                       Prompts::Tone::Warning, Prompts::Default::No))
        return nullptr;
    d_.events.AddToLog(QStringLiteral("Starter henting av TamrikPOS.ini fra kasser."), false);
    logConnectionWarnings(d_);
    // Until the run has its tills, this start has its own end. A cancelled
    // selection leaves the table as it was, unsent changes included, so the
    // flag that makes closing ask about them stays too.
    bool handedOver = false;
    CleanupOnExit endWithoutRun([&] {
        if (handedOver) return;
        d_.events.runFinished(Activity::Fetching);
        d_.events.ShowStatus(QString());
    });
    d_.events.runStarted(Activity::Fetching);
    removeLeftOverTemporariesOfTheFolder();

    TillList& tills = d_.workbench.memKasse();
    const bool chosen = d_.catalogue.BuildTillList(
        d_.chooser, tills,
        [this] {
            d_.workbench.memInnstilling().empty();
            d_.workbench.clearDirty();  // nothing left to send
            d_.workbench.clearNotRead();
            d_.workbench.fetchedFiles().clear();
            d_.workbench.clearTillStates();
        },
        [this](const QString& text) { d_.events.ShowStatus(text); });
    if (!chosen) return nullptr;
    auto run = started(std::make_unique<FetchRun>(d_));
    handedOver = true;
    return run;
}

std::unique_ptr<FleetRun> TillWorkflows::startUpdate(bool immediateEffect, const Wave& asked) {
    refuseASecondRun();
    Wave wave = asked;
    // Asked once: nothing between the question and the run's start changes it.
    UpdateCounts counts = countUpdate(d_.workbench, d_.grid, wave);
    if (wave.ask) {
        QString question = QStringLiteral(
                               "Vil du oppdatere TamrikPOS.ini filen på kassene?\n\n"
                               "%1 av %2 kasser får ny fil.")
                               .arg(counts.gettingAFile)
                               .arg(counts.inWave);
        if (!wave.followedBy.isEmpty()) question += QLatin1Char(' ') + wave.followedBy;
        // Sending is what cannot be taken back: Enter says No.
        Prompts::Answer answer;
        if (counts.unchanged > 0 && wave.unchanged == UnchangedTills::Skip) {
            question += QStringLiteral(" %1 kasser får ingen fil fordi den ikke ville endret noe.")
                            .arg(counts.unchanged);
            answer = d_.prompts.askYesNoWithOption(
                question,
                QStringLiteral("Send ny fil også til kassene uten endringer (erstatter det kassen selv "
                               "endrer før den tar filen i bruk)"),
                Prompts::Tone::Confirmation, Prompts::Default::No);
        } else {
            answer.yes = d_.prompts.askYesNo(question, Prompts::Tone::Confirmation, Prompts::Default::No);
        }
        if (!answer.yes) return nullptr;
        if (answer.optionTicked) {
            wave.unchanged = UnchangedTills::Send;
            counts = countUpdate(d_.workbench, d_.grid, wave);
        }
        if (immediateEffect && !d_.prompts.confirmRestart()) return nullptr;
        if (d_.grid.columnFilterActive() && !confirmFilteredUpdate(wave.unchanged)) return nullptr;
    }
    lastUnchanged_ = wave.unchanged;

    d_.events.AddToLog(QStringLiteral("Starter oppdatering av endringer til kasser"), false);
    logConnectionWarnings(d_);
    // The files are built from every row, not only the changed ones.
    if (d_.workbench.onlyChangedLinesShown()) d_.workbench.showOnlyChangedLines(false);

    bool handedOver = false;
    CleanupOnExit endWithoutRun([&] {
        if (handedOver) return;
        d_.events.runFinished(Activity::Updating);
        d_.events.ShowStatus(QString());
    });
    d_.events.runStarted(Activity::Updating);
    removeLeftOverTemporariesOfTheFolder();
    auto run = started(std::make_unique<UpdateRun>(d_, immediateEffect, wave, counts.gettingAFile));
    handedOver = true;
    return run;
}

std::unique_ptr<FleetRun> TillWorkflows::startReadingStates(const std::optional<QSet<TillKey>>& only) {
    refuseASecondRun();
    const TillList& tills = d_.workbench.memKasse();
    if (!tills.isOpen() || tills.count() == 0) return nullptr;
    std::vector<int> read;
    for (int i = 0; i < tills.count(); ++i)
        if (!only || only->contains(tills.at(i).key())) read.push_back(i);
    if (read.empty()) return nullptr;
    d_.events.runStarted(Activity::ReadingStates);
    return started(std::make_unique<StatesRun>(d_, std::move(read)));
}

std::unique_ptr<FleetRun> TillWorkflows::startRestore(const RestoreRequest& request) {
    refuseASecondRun();
    const QString department = request.till.departmentForMessages();
    const QString till = request.till.tillForMessages();
    const TillHistory history(d_.applicationFolder, d_.configuration.historyDays, d_.clock);
    QByteArray bytes = restorableFile(history, d_.configuration.codePage, request.till, request.fileName);
    if (request.ask) {
        if (!d_.prompts.askYesNo(
                QStringLiteral("Vil du sende %1 tilbake til avd. %2 kasse %3 som ny TamrikPOS.ini?")
                    .arg(request.fileName, department, till),
                Prompts::Tone::Confirmation, Prompts::Default::No))
            return nullptr;
        if (request.immediateEffect && !d_.prompts.confirmRestart()) return nullptr;
    }
    d_.events.AddToLog(QStringLiteral("Starter gjenoppretting av %1 til avd. %2 kasse %3")
                           .arg(request.fileName, department, till),
                       false);
    d_.events.runStarted(Activity::Restoring);
    return started(makeRestoreRun(d_, request, std::move(bytes)));
}

void TillWorkflows::fetch() {
    const std::unique_ptr<FleetRun> run = startFetch();
    if (!run) return;
    runToEnd(*run);
    run->rethrowFailure();
}

bool TillWorkflows::update(bool immediateEffect, const Wave& wave) {
    const std::unique_ptr<FleetRun> run = startUpdate(immediateEffect, wave);
    if (!run) return false;
    runToEnd(*run);
    run->rethrowFailure();
    return true;
}

bool TillWorkflows::restore(const RestoreRequest& request) {
    const std::unique_ptr<FleetRun> run = startRestore(request);
    if (!run) return false;
    runToEnd(*run);
    run->rethrowFailure();
    return true;
}

std::vector<TillState> TillWorkflows::readStates(const std::optional<QSet<TillKey>>& only) {
    const std::unique_ptr<FleetRun> run = startReadingStates(only);
    if (!run) return {};
    runToEnd(*run);
    run->rethrowFailure();
    std::vector<TillState> states;
    for (const TillStateOf& read : run->states()) states.push_back(read.state);
    return states;
}

void TillWorkflows::removeLeftOverTemporariesOfTheFolder() const {
    // Left by a run that was killed (tmp.ini, the local copies); the tills'
    // history folders are cleaned as files are kept there.
    removeLeftOverTemporaries(d_.applicationFolder);
    removeLeftOverTemporaries(d_.applicationFolder + QStringLiteral("IniFiles/"));
}

bool TillWorkflows::confirmFilteredUpdate(UnchangedTills unchanged) {
    int sent = 0, skipped = 0;
    TillList& tills = d_.workbench.memKasse();
    if (tills.isOpen())
        for (int i = 0; i < tills.count(); ++i) {
            tills.moveTo(i);
            ++(tamrik::whyNotSent(d_.workbench, d_.grid, tills.current(), unchanged) ? skipped : sent);
        }
    // Sending is the risky answer here: Enter says No.
    return d_.prompts.askYesNo(
        QStringLiteral("Autofilter er aktivt. Bare kasser der filteret viser alle linjene får ny ini fil: "
                       "%1 kasser får ny fil, %2 kasser hoppes over. Vil du likevel fortsette?")
            .arg(sent)
            .arg(skipped),
        Prompts::Tone::Warning, Prompts::Default::No);
}

}  // namespace tamrik
