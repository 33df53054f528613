#include "workbench/TillWorkflows.h"

#include "data/TillLink.h"
#include "support/AtomicFile.h"
#include "support/CleanupOnExit.h"
#include "support/Error.h"
#include "support/OrderedWorkPool.h"
#include "support/Text.h"
#include "workbench/NotSent.h"
#include "workbench/TillSend.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace tamrik {

namespace {

// The newest status text of the workers ("Kobler til kasse ..."), shown
// by the table's thread whenever it comes by.
class WorkerStatus {
public:
    void set(const QString& text) {
        std::lock_guard lock(mutex_);
        text_ = text;
        changed_ = true;
    }
    std::optional<QString> take() {
        std::lock_guard lock(mutex_);
        if (!changed_) return std::nullopt;
        changed_ = false;
        return text_;
    }

private:
    std::mutex mutex_;
    QString text_;
    bool changed_ = false;
};

// One run of a workflow over the tills: the pool of workers, each with its
// own till link, the progress shown, and the cancel watched. Outcomes come
// back in submission order; between them the window's messages run.
template <typename Job, typename Result>
class TillRun {
public:
    using Work = std::function<Result(TillLink&, WorkerStatus&, const Job&)>;
    using Pool = OrderedWorkPool<Job, Result>;

    TillRun(const TillWorkflows::Dependencies& dependencies, std::function<bool()> cancelRequested, int total,
            Work work, typename Pool::CountsAsFailure failed, typename Pool::StopsPool stopsPool = {})
        : events_(dependencies.events),
          cancelRequested_(std::move(cancelRequested)),
          total_(total),
          failed_(failed),
          pool_(
              std::min(dependencies.configuration.parallel, std::max(total, 1)),
              [&configuration = dependencies.configuration, folder = dependencies.applicationFolder,
               status = &status_, scratchFile = TillLink::scratchFileOf(dependencies.applicationFolder),
               work = std::move(work)]() -> typename Pool::Work {
                  // Made on the worker's own thread: its connection lives
                  // and dies there. The workers share the scratch file.
                  auto link = std::make_shared<TillLink>(
                      configuration, folder, [status](const QString& text) { status->set(text); },
                      scratchFile);
                  return [link, status, work](const Job& job) { return work(*link, *status, job); };
              },
              std::move(stopsPool), failed) {
        events_.showProgress(0, total_, 0);
    }

    ~TillRun() {
        try {
            events_.endProgress();
        } catch (...) {
            // Clean-up must not replace the failure already on its way.
        }
    }

    Pool& pool() { return pool_; }
    bool cancelled() const { return cancelled_; }

    // The next outcome in till-list order, waiting for it.
    std::optional<typename Pool::Outcome> next() {
        auto outcome = pool_.next([this] { idle(); });
        idleWhenDue();
        return outcome;
    }
    std::optional<typename Pool::Outcome> tryNext() {
        auto outcome = pool_.tryNext();
        idleWhenDue();
        return outcome;
    }

    // A till's outcome is applied; `failed` when it ends as a failure,
    // which applying it may have found.
    void applied(bool failed, const Result& result) {
        if (failed && !failed_(result)) ++failedOnApply_;
        showProgress();
        checkCancel();
    }

    // While the table's thread is busy applying outcomes that are all ready,
    // the window still answers and a cancel still counts.
    void idleWhenDue() {
        if (std::chrono::steady_clock::now() - lastIdle_ >= std::chrono::milliseconds(20)) idle();
    }

    void checkCancel() {
        if (!cancelled_ && cancelRequested_()) {
            cancelled_ = true;
            pool_.stop();
        }
    }

private:
    // Counts the tills as the workers bring them back, not as they are
    // applied in till-list order: behind one busy till the others still
    // come in, and the progress shows it.
    void showProgress() {
        const typename Pool::Tally tally = pool_.tally();
        const int failed = tally.failed + failedOnApply_;
        if (tally.finished == shownDone_ && failed == shownFailed_) return;
        shownDone_ = tally.finished;
        shownFailed_ = failed;
        events_.showProgress(shownDone_, total_, shownFailed_);
    }

    void idle() {
        lastIdle_ = std::chrono::steady_clock::now();
        showProgress();
        if (auto text = status_.take()) events_.ShowStatus(*text);
        events_.keepResponsive();
        checkCancel();
    }

    WorkflowEvents& events_;
    const std::function<bool()> cancelRequested_;
    const int total_;
    const typename Pool::CountsAsFailure failed_;  // as the workers bring it back
    int failedOnApply_ = 0;
    int shownDone_ = 0;
    int shownFailed_ = 0;
    bool cancelled_ = false;
    std::chrono::steady_clock::time_point lastIdle_ = std::chrono::steady_clock::now();
    WorkerStatus status_;  // outlives the pool: the workers write to it
    Pool pool_;
};

QString tillIdentity(const TillRow& till) {
    return QStringLiteral("avd. %1 kasse %2").arg(till.departmentForMessages(), till.tillForMessages());
}

QString messageOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) return error->message();
    return QString::fromLocal8Bit(e.what());
}

// What a worker brings back from a till.
struct Fetched {
    bool ok = false;
    QStringList lines;  // of the file the till will see next
    FileStamps stamps;
    std::optional<QDateTime> waitingSince;  // invalid when the waiting row has no time
    QString unreadable;                     // what of that file could not be read
    QString failure;                        // why the till could not be fetched
    TillState state;
};

// A till's failure as a person may read it: never with the till's password,
// should a driver repeat it.
QString failureOf(const std::exception& e, const TillRow& till) {
    QString message = messageOf(e);
    const QString password = text::trimmed(till.Ikk_Passord);
    if (!password.isEmpty()) message.replace(password, QStringLiteral("***"));
    return text::escapedControls(message);
}

struct StoreJob {
    TillRow till;
    std::optional<TillFile> file;  // none for a till the update stopped before
    TillBase base;                 // what the fetch saw of the till
    QDateTime writtenAt;           // for the header of a rebuilt file
    bool immediate = false;
};

struct Stored {
    enum class Kind { Sent, NotSent, Failed, Conflict, PassedOver } kind = Kind::Failed;
    std::optional<tamrik::NotSent> why;  // NotSent: the reason, if there is one
    QByteArray bytes;                    // Sent: the bytes stored, which the local copy repeats
    QStringList lines;                   // Sent: the lines stored
    FileStamps after;                    // Sent: the till's files right after the store
    std::optional<int> rebuiltOn;        // Sent on the till's newer files: how many settings they changed
    QString keepFailure;                 // Sent, but not kept in the history: why
    QString failure;                     // Failed, Conflict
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

}  // namespace

class TillWorkflows::Run {
public:
    Run(TillWorkflows& w, Activity activity) : w_(w) {
        w_.activity_ = activity;
        w_.cancelRequested_ = false;
    }
    ~Run() {
        w_.activity_ = Activity::None;
        w_.cancelRequested_ = false;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

private:
    TillWorkflows& w_;
};

TillWorkflows::TillWorkflows(Dependencies dependencies) : d_(std::move(dependencies)) {}

void TillWorkflows::requestCancel() {
    if (!running()) return;
    cancelRequested_ = true;
    // At once: a worker may be about to take up the next till.
    if (stopWorkers_) stopWorkers_();
}

void TillWorkflows::fetch() {
    const Run running(*this, Activity::Fetching);
    d_.events.AddToLog(QStringLiteral("Starter henting av TamrikPOS.ini fra kasser."), false);
    CleanupOnExit cleanup([this] {
        d_.workbench.clearDirty();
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
            d_.workbench.clearNotRead();
            d_.workbench.fetchedFiles().clear();
            d_.workbench.clearTillStates();
        },
        [this](const QString& text) { d_.events.ShowStatus(text); });
    if (!chosen) return;
    fetchTills();
}

void TillWorkflows::fetchTills() {
    TillList& tills = d_.workbench.memKasse();
    const int total = tills.count();
    TillRun<TillRow, Fetched> run(
        d_, [this] { return cancelRequested(); }, total,
        [](TillLink& link, WorkerStatus& status, const TillRow& till) {
            Fetched fetched;
            TillFiles files;
            try {
                link.ConnectToTill(till);
                status.set(QStringLiteral("Henter TamrikPOS.ini innstillinger på kasse %1 på avdeling %2 ...")
                               .arg(till.tillForMessages(), till.departmentForMessages()));
                files = link.FetchTillFiles();
                // A file waiting for the till is what it will see next: the
                // rows start from it, never from the published file behind it.
                if (const ExchangeFile* next = files.next()) {
                    SettingsFileBytes::Decoded decoded = link.decodeSettingsFile(next->bytes);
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
                fetched.state = decideTillState(
                    files, link.history(), till.departmentForMessages(), till.tillForMessages(),
                    [&link](const QByteArray& bytes) { return link.readSettingsFile(bytes); });
            } catch (const std::exception& e) {
                fetched.state = failedTillState(messageOf(e));
            }
            return fetched;
        },
        [](const Fetched& fetched) { return !fetched.ok; });
    stopWorkers_ = [&run] { run.checkCancel(); };
    CleanupOnExit forgetWorkers([this] { stopWorkers_ = nullptr; });
    for (tills.first(); !tills.eof(); tills.next()) run.pool().submit(tills.current());

    // The grid follows once, when every till is in, rather than rebuilding
    // a growing table after each till.
    DisplaySuspension suspension(d_.workbench.memInnstilling());
    int notStarted = 0;
    while (auto outcome = run.next()) {
        tills.moveTo(outcome->index);
        const TillRow& till = tills.current();
        if (!outcome->result) {
            // Cancelled before it was reached: no settings, so never a file.
            d_.workbench.markNotRead(till, SettingsWorkbench::NotRead::FetchFailed);
            ++notStarted;
            continue;
        }
        bool ok = outcome->result->ok;
        QString failure = outcome->result->failure;
        if (ok) {
            try {
                const QString department = till.departmentForMessages();
                const QString tillNumber = till.tillForMessages();
                // Nothing published, or a file without setting lines: a file
                // built from the table would replace the till's whole
                // configuration with nothing.
                const Fetched& fetched = *outcome->result;
                if (d_.workbench.LoadSettingsRows(department, tillNumber, fetched.lines) == 0)
                    d_.workbench.markNotRead(till, SettingsWorkbench::NotRead::NothingRead);
                d_.workbench.fetchedFiles().keep(till, TillBase{fetched.lines, fetched.stamps, fetched.stamps,
                                                                fetched.lines, fetched.waitingSince});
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
            d_.events.AddToLog(
                QStringLiteral("Klarte ikke å hente TamrikPOS.ini innstillinger fra ") + tillIdentity(till),
                true);
        }
        d_.workbench.setTillState(till, ok ? outcome->result->state : failedTillState(failure));
        run.applied(!ok, *outcome->result);
    }
    if (run.cancelled()) {
        // What was fetched stays; a till never reached has no settings in
        // the table and is never sent a file built from nothing.
        d_.events.AddToLog(
            QStringLiteral("Henting av TamrikPOS.ini fra kasser avbrutt; %1 kasser ble ikke hentet.")
                .arg(notStarted),
            false);
        return;
    }
    d_.events.AddToLog(QStringLiteral("Fullført henting av TamrikPOS.ini fra kasser."), false);
}

bool TillWorkflows::update(bool immediateEffect, const Wave& wave) {
    const Run running(*this, Activity::Updating);
    if (wave.ask) {
        if (!d_.prompts.askYesNo(QStringLiteral("Vil du oppdatere TamrikPOS.ini filen på kassene?")))
            return false;
        if (immediateEffect &&
            !d_.prompts.askYesNo(QStringLiteral("TamrikPOS vil omstartes. Vil du fortsette?")))
            return false;
        if (d_.grid.columnFilterActive() && !confirmFilteredUpdate()) return false;
    }

    d_.events.AddToLog(QStringLiteral("Starter oppdatering av endringer til kasser"), false);
    // The files are built from every row, not only the changed ones.
    if (d_.workbench.onlyChangedLinesShown()) d_.workbench.showOnlyChangedLines(false);

    CleanupOnExit cleanup([this] {
        d_.events.runFinished(Activity::Updating);
        d_.events.ShowStatus(QString());
    });
    d_.events.runStarted(Activity::Updating);
    removeLeftOverTemporariesOfTheFolder();
    updateTills(immediateEffect, wave.only);
    return true;
}

std::vector<TillState> TillWorkflows::readStates(const std::optional<QSet<TillKey>>& only) {
    const Run running(*this, Activity::ReadingStates);
    TillList& tills = d_.workbench.memKasse();
    std::vector<TillState> states;
    if (!tills.isOpen() || tills.count() == 0) return states;
    std::vector<int> read;
    for (int i = 0; i < tills.count(); ++i)
        if (!only || only->contains(tills.at(i).key())) read.push_back(i);
    if (read.empty()) return states;
    CleanupOnExit cleanup([this] {
        d_.events.runFinished(Activity::ReadingStates);
        d_.events.ShowStatus(QString());
    });
    d_.events.runStarted(Activity::ReadingStates);
    TillRun<TillRow, TillState> run(
        d_, [this] { return cancelRequested(); }, int(read.size()),
        [](TillLink& link, WorkerStatus&, const TillRow& till) {
            try {
                link.ConnectToTill(till);
                return decideTillState(link.ReadTillFiles(), link.history(), till.departmentForMessages(),
                                       till.tillForMessages(), [&link](const QByteArray& bytes) {
                                           return link.readSettingsFile(bytes);
                                       });
            } catch (const std::exception& e) {
                return failedTillState(messageOf(e));
            }
        },
        [](const TillState& state) { return state.kind == TillStateKind::Failed; });
    stopWorkers_ = [&run] { run.checkCancel(); };
    CleanupOnExit forgetWorkers([this] { stopWorkers_ = nullptr; });
    for (int index : read) run.pool().submit(tills.at(index));
    while (auto outcome = run.next()) {
        const TillState state = outcome->result
                                    ? *outcome->result
                                    : failedTillState(QStringLiteral("avbrutt før kassen ble lest"));
        d_.workbench.setTillState(tills.at(read[size_t(outcome->index)]), state);
        states.push_back(state);
        run.applied(state.kind == TillStateKind::Failed && !outcome->result, state);
    }
    return states;
}

void TillWorkflows::removeLeftOverTemporariesOfTheFolder() const {
    // Left by a run that was killed (tmp.ini, the local copies); the tills'
    // history folders are cleaned as files are kept there.
    removeLeftOverTemporaries(d_.applicationFolder);
    removeLeftOverTemporaries(d_.applicationFolder + QStringLiteral("IniFiles/"));
}

bool TillWorkflows::confirmFilteredUpdate() {
    int sent = 0, skipped = 0;
    TillList& tills = d_.workbench.memKasse();
    if (tills.isOpen())
        for (int i = 0; i < tills.count(); ++i) {
            tills.moveTo(i);
            ++(whyNotSent(d_.workbench, d_.grid, tills.current()) ? skipped : sent);
        }
    // Sending is the risky answer here: Enter says No.
    return d_.prompts.askYesNo(
        QStringLiteral("Autofilter er aktivt. Bare kasser der filteret viser alle linjene får ny ini fil: "
                       "%1 kasser får ny fil, %2 kasser hoppes over. Vil du likevel fortsette?")
            .arg(sent)
            .arg(skipped),
        Prompts::Tone::Warning, Prompts::Default::No);
}

void TillWorkflows::updateTills(bool immediate, const std::optional<QSet<TillKey>>& only) {
    TillList& tills = d_.workbench.memKasse();
    SettingsFileWriter writer(d_.workbench, d_.grid, d_.events, d_.applicationFolder, d_.clock);
    const int total = tills.count();
    const auto stopsTheUpdate = [](const Stored& stored) { return stored.kind == Stored::Kind::Failed; };
    const auto isFailure = [](const Stored& stored) {
        return stored.kind == Stored::Kind::Failed || stored.kind == Stored::Kind::Conflict;
    };
    TillRun<StoreJob, Stored> run(
        d_, [this] { return cancelRequested(); }, total,
        [](TillLink& link, WorkerStatus&, const StoreJob& job) {
            Stored stored;
            try {
                TillSend send(job.till, job.file.value(), job.base, job.writtenAt);
                link.ConnectToTill(job.till);
                const TillLink::Stored done = link.StoreDecidedSettingsFile(
                    [&](const TillFiles& now) {
                        return send.decide(
                            now, [&link](const QByteArray& bytes) { return link.decodeSettingsFile(bytes); });
                    },
                    job.immediate);
                stored.bytes = done.bytes;
                stored.lines = send.lines();
                stored.after = FileStamps{done.before.published, fingerprintOf(done.bytes)};
                if (send.rebuilt()) stored.rebuiltOn = send.changedOnTill();
                stored.keepFailure = done.keepFailure;
                stored.kind = Stored::Kind::Sent;
            } catch (const SendConflict& e) {
                stored.kind = Stored::Kind::Conflict;
                stored.failure = e.message();
            } catch (const std::exception& e) {
                stored.failure = messageOf(e);
            } catch (...) {
                stored.failure = QStringLiteral("Ukjent feil");
            }
            return stored;
        },
        isFailure,
        // A failure starts no further till, right where it happens; a
        // conflict concerns its own till only.
        stopsTheUpdate);
    stopWorkers_ = [&run] { run.checkCancel(); };
    CleanupOnExit forgetWorkers([this] { stopWorkers_ = nullptr; });
    auto failedWith = [](const QString& failure) {
        Stored stored;
        stored.failure = failure;
        return stored;
    };

    std::optional<std::pair<int, QString>> firstFailure;  // till index, message
    std::vector<int> leftWithoutFile;                     // till indexes
    std::vector<int> conflicts;                           // till indexes
    auto apply = [&](const typename OrderedWorkPool<StoreJob, Stored>::Outcome& outcome) {
        tills.moveTo(outcome.index);
        const TillRow& till = tills.current();
        if (!outcome.result) {
            leftWithoutFile.push_back(outcome.index);
            return;
        }
        const Stored& stored = *outcome.result;
        if (stored.kind == Stored::Kind::PassedOver) {  // another wave's till
            run.applied(false, stored);
            return;
        }
        QString failure = stored.failure;
        if (stored.kind == Stored::Kind::NotSent) {
            writer.recordNotSent(till, stored.why);
        } else if (stored.kind == Stored::Kind::Sent) {
            d_.workbench.fetchedFiles().sent(till, stored.after, stored.lines);
            d_.workbench.setTillState(till,
                                      justSent(d_.workbench.tillState(till), QDateTime::currentDateTime()));
            if (stored.rebuiltOn)
                d_.events.AddToLog(QStringLiteral("Avd. %1 kasse %2: %3")
                                       .arg(till.departmentForMessages(), till.tillForMessages(),
                                            rebuiltText(*stored.rebuiltOn)),
                                   false);
            try {
                writer.recordSent(till, stored.bytes);
            } catch (const std::exception& e) {
                // The till holds its new file; only the copy is missing.
                failure = messageOf(e);
            }
            // Sent all the same; the run stops, as for any failure.
            if (failure.isEmpty() && !stored.keepFailure.isEmpty())
                failure =
                    QStringLiteral("filen er sendt, men ikke lagret i historikken: ") + stored.keepFailure;
        } else if (stored.kind == Stored::Kind::Conflict) {
            // Not sent, and the others go on: the run fails at its end.
            d_.events.AddToLog(stored.failure, true);
            conflicts.push_back(outcome.index);
            run.applied(true, stored);
            return;
        } else {
            leftWithoutFile.push_back(outcome.index);
        }
        const bool failed = !failure.isEmpty();
        if (failed) {
            d_.events.AddToLog(
                QStringLiteral("Oppdateringen stoppet ved %1: %2").arg(tillIdentity(till), failure), true);
            if (!firstFailure) firstFailure.emplace(outcome.index, failure);
            run.pool().stop();
        }
        run.applied(failed, stored);
    };

    // Each till's file is built here, on the table's thread, a little ahead
    // of the workers; they connect, check the bytes and store. The grid follows once, at
    // the end, instead of rebuilding the whole table per till.
    DisplaySuspension suspension(d_.workbench.memInnstilling());
    const int ahead = 2 * std::max(1, d_.configuration.parallel);
    int built = 0;
    while (built < total || run.pool().pending()) {
        while (auto outcome = run.tryNext()) apply(*outcome);
        if (built < total && run.pool().stopped()) {
            // Not started: they come back without a result, in their place.
            for (; built < total; ++built) {
                tills.moveTo(built);
                if (only && !only->contains(tills.current().key())) {
                    Stored passedOver;
                    passedOver.kind = Stored::Kind::PassedOver;
                    run.pool().submitDone(std::move(passedOver));
                } else {
                    run.pool().submit(StoreJob{tills.current(), {}, {}, {}, immediate});
                }
            }
            continue;
        }
        if (built < total && run.pool().queued() < ahead) {
            tills.moveTo(built++);
            const TillRow till = tills.current();
            if (only && !only->contains(till.key())) {
                Stored passedOver;
                passedOver.kind = Stored::Kind::PassedOver;
                run.pool().submitDone(std::move(passedOver));
                continue;
            }
            try {
                // Decided before connecting: a till that could not be read at
                // fetch time, or that the grid's filter shows only in part, is
                // not visited, so it cannot stop the others.
                SettingsFileWriter::Outcome prepared = writer.prepare(till);
                const TillBase* base = d_.workbench.fetchedFiles().of(till);
                if (prepared.file && !base)
                    throw Error(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: filen den ble "
                                               "hentet fra er ukjent")
                                    .arg(tillIdentity(till)));
                if (prepared.file) {
                    run.pool().submit(StoreJob{till, std::move(prepared.file), *base, d_.clock(), immediate});
                } else {
                    Stored notSent;
                    notSent.kind = Stored::Kind::NotSent;
                    notSent.why = prepared.whyNot;
                    run.pool().submitDone(std::move(notSent));
                }
            } catch (const std::exception& e) {
                run.pool().submitDone(failedWith(messageOf(e)));
                run.pool().stop();
            }
            continue;
        }
        if (auto outcome = run.next()) apply(*outcome);
    }

    if (!firstFailure && !run.cancelled() && conflicts.empty()) return;
    if (!firstFailure && !run.cancelled()) {
        QStringList named;
        for (int index : conflicts) named << tillIdentity(tills.at(index));
        tills.moveTo(conflicts.front());
        throw TillsInConflict(
            QStringLiteral("%1 kasser fikk ikke ny TamrikPOS.ini fil fordi kassen har endret de samme "
                           "innstillingene siden hentingen: %2. Hent innstillingene på nytt.")
                .arg(conflicts.size())
                .arg(named.join(QStringLiteral(", "))));
    }
    for (int index : leftWithoutFile) {
        tills.moveTo(index);
        d_.events.AddToLog(notSentLine(tills.current(), NotSent::UpdateStopped), false);
    }
    if (firstFailure) {
        // The caller reports the failure at the till where it happened.
        tills.moveTo(firstFailure->first);
        throw Error(firstFailure->second);
    }
    d_.events.AddToLog(
        QStringLiteral(
            "Oppdatering av endringer til kasser avbrutt; %1 kasser fikk ikke ny TamrikPOS.ini fil.")
            .arg(leftWithoutFile.size()),
        false);
}

}  // namespace tamrik
