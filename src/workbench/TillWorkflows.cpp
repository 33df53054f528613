#include "workbench/TillWorkflows.h"

#include "data/SettingsFileBytes.h"
#include "support/Error.h"
#include "workbench/NotSent.h"

#include <exception>

namespace tamrik {

namespace {

// Runs `f` when the scope ends, however it ends.
template <typename F>
class Finally {
public:
    explicit Finally(F f) : f_(std::move(f)) {}
    ~Finally() {
        try {
            f_();
        } catch (...) {
            // Clean-up must not replace the failure already on its way.
        }
    }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F f_;
};

// Leaves the new file in the till database through the till link, in the
// configured code page.
class LinkStore : public TillFileStore {
public:
    LinkStore(TillLink& link, QString codePage, bool immediate)
        : link_(link), codePage_(std::move(codePage)), immediate_(immediate) {}

    QByteArray encode(const QStringList& lines) const override { return SettingsFileBytes::encode(lines, codePage_); }
    QString codePage() const override { return codePage_; }
    void StoreSettingsFile(const QByteArray& bytes) override { link_.StoreEncodedSettingsFile(bytes, immediate_); }

private:
    TillLink& link_;
    QString codePage_;
    bool immediate_;
};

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

TillWorkflows::TillWorkflows(Parts parts) : p_(std::move(parts)) {}

void TillWorkflows::requestCancel() {
    if (running()) cancelRequested_ = true;
}

void TillWorkflows::actiHentInnstillingerExecute() {
    const Run run(*this, Activity::Fetching);
    p_.host.AddToLog(QStringLiteral("Starter henting av TamrikPOS.ini fra kasser."), false);
    Finally cleanup([this] {
        p_.workbench.clearDirty();
        p_.host.setInputEnabled(true);
        p_.host.focusFirstRow();
        p_.host.ShowStatus(QString());
    });
    p_.host.setInputEnabled(false);

    TillList& tills = p_.workbench.memKasse();
    const bool chosen = p_.catalogue.BuildTillList(
        p_.chooser, tills,
        [this] {
            p_.workbench.memInnstilling().empty();
            p_.workbench.clearNotRead();
        },
        [this](const QString& text) { p_.host.ShowStatus(text); });
    if (!chosen) return;

    // The grid follows once, when every till is in, rather than rebuilding
    // a growing table after each till.
    DisplaySuspension suspension(p_.workbench.memInnstilling());
    for (tills.first(); !tills.eof() && !cancelRequested_; tills.next()) {
        try {
            p_.link.ConnectToTill(tills.current());
            FetchTill();
            p_.host.enableUpdate();
        } catch (...) {
            // One line per failed till; its own message is not shown. The
            // till keeps what it had loaded, but is never sent a file.
            const TillRow& till = tills.current();
            p_.workbench.markNotRead(till, SettingsWorkbench::NotRead::FetchFailed);
            p_.host.AddToLog(QStringLiteral("Klarte ikke å hente TamrikPOS.ini innstillinger fra avd. %1 kasse %2")
                                 .arg(till.departmentForMessages(), till.tillForMessages()),
                             true);
        }
    }
    if (cancelRequested_) {
        // What was fetched stays; a till never reached has no settings in
        // the table and must never be sent a file built from nothing.
        int notFetched = 0;
        for (; !tills.eof(); tills.next(), ++notFetched) p_.workbench.markNotRead(tills.current(), SettingsWorkbench::NotRead::FetchFailed);
        p_.host.AddToLog(QStringLiteral("Henting av TamrikPOS.ini fra kasser avbrutt; %1 kasser ble ikke hentet.")
                             .arg(notFetched),
                         false);
        return;
    }
    p_.host.AddToLog(QStringLiteral("Fullført henting av TamrikPOS.ini fra kasser."), false);
}

void TillWorkflows::FetchTill() {
    const TillRow& till = p_.workbench.memKasse().current();
    const QString department = till.departmentForMessages();
    const QString tillNumber = till.tillForMessages();
    p_.host.ShowStatus(QStringLiteral("Henter TamrikPOS.ini innstillinger på kasse %1 på avdeling %2 ...")
                           .arg(tillNumber, department));
    const QStringList lines = p_.link.FetchSettingsFile();
    // Nothing published, or a file without setting lines: a file built from
    // the table would replace the till's whole configuration with nothing.
    if (p_.workbench.LoadSettingsRows(department, tillNumber, lines) == 0)
        p_.workbench.markNotRead(till, SettingsWorkbench::NotRead::NothingRead);
    if (p_.fetched) p_.fetched(till, lines);
    p_.host.AddToLog(QStringLiteral("Hentet TamrikPOS.ini fra avd. %1 kasse %2").arg(department, tillNumber), false);
}

void TillWorkflows::actiOppdaterEndringerExecute() {
    const Run run(*this, Activity::Updating);
    if (!p_.prompts.askYesNo(QStringLiteral("Vil du oppdatere TamrikPOS.ini filen på kassene?"))) return;
    if (p_.host.immediateEffect() &&
        !p_.prompts.askYesNo(QStringLiteral("TamrikPOS vil omstartes. Vil du fortsette?")))
        return;
    if (p_.host.gridFilterActive() && !confirmFilteredUpdate()) return;

    p_.host.AddToLog(QStringLiteral("Starter oppdatering av endringer til kasser"), false);
    p_.host.uncheckChangedLinesView();

    Finally cleanup([this] {
        p_.host.setCommandsBlocked(false);
        p_.host.focusFirstRow();
        p_.host.ShowStatus(QString());
    });
    p_.host.setCommandsBlocked(true);
    updateTills();
}

bool TillWorkflows::confirmFilteredUpdate() {
    int sent = 0, skipped = 0;
    TillList& tills = p_.workbench.memKasse();
    if (tills.isOpen())
        for (int i = 0; i < tills.count(); ++i) {
            tills.moveTo(i);
            ++(whyNotSent(p_.workbench, p_.grid, tills.current()) ? skipped : sent);
        }
    // Sending is the risky answer here: Enter says No.
    return p_.prompts.askYesNo(
        QStringLiteral("Autofilter er aktivt. Bare kasser der filteret viser alle linjene får ny ini fil: "
                       "%1 kasser får ny fil, %2 kasser hoppes over. Vil du likevel fortsette?")
            .arg(sent)
            .arg(skipped),
        Prompts::Tone::Warning, Prompts::Default::No);
}

void TillWorkflows::updateTills() {
    TillList& tills = p_.workbench.memKasse();
    SettingsFileWriter writer(p_.workbench, p_.grid, p_.host, p_.applicationFolder, p_.clock);
    LinkStore store(p_.link, p_.codePage, p_.host.immediateEffect());
    // Each till switches the table's filter twice; the grid follows once,
    // at the end, instead of rebuilding the whole table per till.
    DisplaySuspension suspension(p_.workbench.memInnstilling());
    // No protection per till: the first failure ends the update.
    for (tills.first(); !tills.eof() && !cancelRequested_; tills.next()) {
        const TillRow& till = tills.current();
        // Decided before connecting: a till that could not be read at fetch
        // time is not visited, so it cannot stop the others.
        if (const auto why = whyNotSent(p_.workbench, p_.grid, till)) {
            p_.host.AddToLog(notSentLine(till, why), false);
            continue;
        }
        try {
            p_.link.ConnectToTill(till);
            writer.WriteTillSettings(store);
        } catch (...) {
            // The first failure still ends the update, but the log says where
            // and which tills are left with their old files.
            logStoppedAt(tills.position(), std::current_exception());
            throw;
        }
    }
    if (cancelRequested_) {
        int notSent = 0;
        for (; !tills.eof(); tills.next()) ++notSent;
        p_.host.AddToLog(
            QStringLiteral("Oppdatering av endringer til kasser avbrutt; %1 kasser fikk ikke ny TamrikPOS.ini fil.")
                .arg(notSent),
            false);
    }
}

void TillWorkflows::logStoppedAt(int position, const std::exception_ptr& failure) {
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    TillList& tills = p_.workbench.memKasse();
    tills.moveTo(position);
    p_.host.AddToLog(QStringLiteral("Oppdateringen stoppet ved avd. %1 kasse %2: %3")
                         .arg(tills.current().departmentForMessages(), tills.current().tillForMessages(), message),
                     true);
    for (int i = position; i < tills.count(); ++i) {
        tills.moveTo(i);
        const auto why = whyNotSent(p_.workbench, p_.grid, tills.current());
        p_.host.AddToLog(notSentLine(tills.current(), why.value_or(NotSent::UpdateStopped)), false);
    }
    // The caller reports the failure at the till where it happened.
    tills.moveTo(position);
}

}  // namespace tamrik
