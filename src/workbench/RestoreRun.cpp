/*
 * Runs the restore of one till as a one-job pooled run. makeRestoreRun packs the request, the file
 * bytes and the application folder into a RestoreJob, and the constructor submits it and begins.
 * restoreTill runs on a worker: it connects, stores the encoded file, saves a local copy and
 * catches every failure into a Restored value. apply then runs on the run's thread. It marks the
 * till outdated and logs on success, or logs the problem otherwise, and keeps an exception that
 * complete rethrows. The run therefore ends failed when storing, keeping history or copying went
 * wrong.
 */
#include "workbench/RestoreRun.h"

#include "workbench/NotSent.h"
#include "workbench/PooledRun.h"
#include "workbench/SettingsFileWriter.h"

namespace tamrik {

namespace {

struct RestoreJob {
    RestoreRequest request;
    QByteArray bytes;
    QString applicationFolder;  // where the local copy goes
};

// restoreTill sets either stored or one of failure and inTheWay; keepFailure and copyFailure only
// qualify a stored restore.
struct Restored {
    bool stored = false;
    QString keepFailure;          // stored, but not kept in the history: why
    QString copyFailure;          // stored, but no local copy made: why
    QString failure;              // not stored: why
    std::exception_ptr inTheWay;  // not stored: a WaitingFileInTheWay
};

class RestoreRun : public PooledRun<RestoreJob, Restored> {
public:
    // The total is 1, matching the single submitted job. The predicate makes the pool's tally
    // count a stored restore as failed when its history or local copy failed.
    RestoreRun(const TillWorkflows::Dependencies& d, RestoreJob job)
        : PooledRun(d, WorkflowActivity::Restoring, 1, &restoreTill,
                    [](const Restored& r) {
                        return !r.stored || !r.keepFailure.isEmpty() || !r.copyFailure.isEmpty();
                    }),
          d_(d),
          till_(job.request.till),
          fileName_(job.request.fileName) {
        pool().submit(std::move(job));
        begin();
    }

private:
    static Restored restoreTill(TillLink& link, WorkerStatus&, const RestoreJob& job) {
        Restored restored;
        const TillRow& till = job.request.till;
        try {
            link.connectToTill(till);
            const TillLink::StoreReceipt done = link.storeEncodedSettingsFile(
                job.bytes, job.request.immediateEffect, [&](const TillFiles& now) {
                    requireNothingWaitingInTheWay(now, job.request.replace, job.bytes, link.history(), till,
                                                  job.request.fileName);
                });
            restored.stored = true;
            restored.keepFailure = done.keepFailure;
            // A failed local copy leaves stored true; it is only recorded.
            try {
                saveLocalCopy(job.applicationFolder, till, job.bytes);
            } catch (const std::exception& e) {
                restored.copyFailure = messageOf(e);
            }
        } catch (const WaitingFileInTheWay&) {
            // Kept as an exception_ptr so apply can reach its message and complete can rethrow it
            // with its own type.
            restored.inTheWay = std::current_exception();
        } catch (const std::exception& e) {
            restored.failure = failureOf(e, till);
        } catch (...) {
            restored.failure = QStringLiteral("Ukjent feil");
        }
        return restored;
    }

    bool step() override { return applyReady(); }

    void apply(Outcome& outcome) override {
        // Returning here skips applied(), as the PooledRun contract requires for an outcome that
        // never started.
        if (!outcome.result) return;  // cancelled before it started
        Restored& restored = *outcome.result;
        const QString where = QStringLiteral("%1 tilbake til avd. %2 kasse %3")
                                  .arg(fileName_, till_.departmentForMessages(), till_.tillForMessages());
        if (restored.stored) {
            // Its rows, and any plan made from them, were read before the restore.
            d_.workbench.markOutdated(till_.key());
            d_.events.AddToLog(sentLine(till_), false);
            // When both history and copy failed, only the history failure is reported.
            const QString problem = !restored.keepFailure.isEmpty()
                                        ? QStringLiteral("filen er sendt, men ikke lagret i historikken: %1")
                                              .arg(restored.keepFailure)
                                    : restored.copyFailure.isEmpty()
                                        ? QString()
                                        : QStringLiteral(
                                              "filen er sendt, men den lokale kopien ble "
                                              "ikke lagret: %1")
                                              .arg(restored.copyFailure);
            if (!problem.isEmpty()) {
                d_.events.AddToLog(QStringLiteral("Sendte %1, men %2").arg(where, problem), true);
                failure_ =
                    std::make_exception_ptr(Error(QStringLiteral("Sendte %1, men %2").arg(where, problem)));
            }
        } else if (restored.inTheWay) {
            try {
                // Rethrown only to reach the WaitingFileInTheWay message through its own type.
                std::rethrow_exception(restored.inTheWay);
            } catch (const WaitingFileInTheWay& e) {
                d_.events.AddToLog(e.message(), false);
            }
            failure_ = restored.inTheWay;
        } else {
            // A restore that did not reach the till says so in the log too.
            d_.events.AddToLog(QStringLiteral("Klarte ikke å sende %1: %2").arg(where, restored.failure),
                               true);
            // The log has named the file and the till; the failure says why.
            failure_ = std::make_exception_ptr(Error(restored.failure));
        }
        // Passing !stored keeps a stored-but-incomplete restore from being counted twice: the
        // pool's predicate already counted it. A not-stored one is also matched by that predicate,
        // so failedOnApply_ stays unchanged.
        applied(!restored.stored, restored);
    }

    void complete() override {
        // With one job, at most one failure is ever recorded, and it ends the run here.
        if (failure_) std::rethrow_exception(failure_);
    }

    const TillWorkflows::Dependencies& d_;
    const TillRow till_;
    const QString fileName_;
    std::exception_ptr failure_;
};

}  // namespace

std::unique_ptr<FleetRun> makeRestoreRun(const TillWorkflows::Dependencies& dependencies,
                                         const RestoreRequest& request, QByteArray bytes) {
    return std::make_unique<RestoreRun>(
        dependencies, RestoreJob{request, std::move(bytes), dependencies.applicationFolder});
}

}  // namespace tamrik
