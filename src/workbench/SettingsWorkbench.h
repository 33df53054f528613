#pragma once

#include "data/TillList.h"
#include "support/PackedLines.h"
#include "workbench/FetchedFiles.h"
#include "workbench/SettingsTable.h"
#include "workbench/TextInterner.h"
#include "workbench/TillState.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

namespace tamrik {

// The window-free core of the main window: the settings table with its rules
// and filter, the working till list, and the flags the workflows share.
//
// The filter rule admits, in this order: under the till filter only the rows
// of the current till of the working till list; in the changed-lines view
// only changed rows and rows marked for removal; otherwise every row.
class SettingsWorkbench : private RowFilter {
public:
    SettingsWorkbench();
    ~SettingsWorkbench() override;
    SettingsWorkbench(const SettingsWorkbench&) = delete;
    SettingsWorkbench& operator=(const SettingsWorkbench&) = delete;

    SettingsTable& memInnstilling() { return memInnstilling_; }
    const SettingsTable& memInnstilling() const { return memInnstilling_; }
    TillList& memKasse() { return memKasse_; }
    const TillList& memKasse() const { return memKasse_; }

    // Unsent changes: true while a row asks a till for something it has not
    // been sent. Every post raises the flag and a fetch clears it; a send
    // does not: a till refused, stopped or left unsent keeps its changes,
    // and the flag stays up for them until they are sent or taken back.
    bool IsDirty() const { return fIsDirty_ && hasUnsentChanges(); }
    void clearDirty() { fIsDirty_ = false; }
    // Some till's rows ask it to see other settings than its base file
    // gives it (a till without a base: any row with an action).
    bool hasUnsentChanges() const;
    bool asksForChanges(const TillKey& till) const;

    // Till filter flag; takes effect when the table's filter is next switched on.
    void setInnstillingFiltered(bool on) { fInnstillingFiltered_ = on; }

    // The changed-lines view ("Vis kun linjer med endringer"): remembers it
    // and switches the table's filter to it.
    void showOnlyChangedLines(bool on);
    // The same from the window: the table starts from its first row again,
    // then goes back to the row that was current when the view shows it;
    // the grid refreshes once.
    void showOnlyChangedLinesKeepingTheRow(bool on);
    bool onlyChangedLinesShown() const { return visKunEndredeLinjer_; }

    // Whether the till of the current row already has a row with this type,
    // section and name (ignoring letter case, untrimmed). Every row is seen,
    // also rows hidden by the changed-lines view. The current row is kept.
    bool SettingExists(const QString& type, const QString& seksjon, const QString& navn);

    // Adds one row per setting line of a till's settings file, under the till
    // of the working till list with these (trimmed) department and till
    // numbers. A till not in the list adds nothing. Returns the rows added.
    int LoadSettingsRows(const QString& avdelingsnummer, const QString& kassenummer,
                         const QStringList& lines);
    // The same from a file's lines packed in one block.
    int LoadSettingsRows(const QString& avdelingsnummer, const QString& kassenummer,
                         const PackedLines& lines);

    // Tills that were just sent a file: each one's rows give way to the rows
    // of the file it was sent, with no change pending, since that file is
    // what the till will see next. The rows are numbered anew.
    struct SentFile {
        TillRow till;
        PackedLines lines;
    };
    void showSentFiles(const std::vector<SentFile>& sent);

    // Tills from which no settings were read: the fetch failed, or it added
    // no row (nothing published, or a file without setting lines). Such a
    // till stays in the working till list without its settings in the table,
    // so no command may give it rows and it is never sent a file: one copied
    // row would become its whole settings file. The fetch run marks them and
    // forgets them all when it rebuilds the working till list.
    enum class NotRead { FetchFailed, NothingRead };
    void markNotRead(const TillRow& till, NotRead why);
    std::optional<NotRead> notRead(const TillRow& till) const;
    bool fetchFailed(const TillRow& till) const { return notRead(till) == NotRead::FetchFailed; }
    void clearNotRead() {
        notRead_.clear();
        unreadable_.clear();
    }
    // Tills whose file did not read cleanly in its encoding ("kan ikke leses
    // som kodeside 65001: linje 2"): their rows are shown, but a file built
    // from that text would send the till characters it never had, so they
    // are never sent one.
    void markUnreadable(const TillRow& till, const QString& problem) {
        unreadable_.insert(till.key(), problem);
    }
    std::optional<QString> unreadable(const TillKey& till) const;
    std::optional<QString> unreadable(const TillRow& till) const { return unreadable(till.key()); }

    // Each fetched till's base file and how its files looked at the fetch.
    FetchedFiles& fetchedFiles() { return fetchedFiles_; }
    const FetchedFiles& fetchedFiles() const { return fetchedFiles_; }

    // Whether each till took up what it was sent, as last read (at the
    // fetch, or by a reading of the states since).
    void setTillState(const TillRow& till, TillState state) {
        tillStates_.insert(till.key(), std::move(state));
    }
    std::optional<TillState> tillState(const TillRow& till) const { return tillState(till.key()); }
    std::optional<TillState> tillState(const TillKey& till) const;
    void clearTillStates() {
        tillStates_.clear();
        outdated_.clear();
    }
    // Tills whose rows are older than what the till has now (a file was
    // sent back to it from its history, or it changed a setting the person
    // changed too): shown as such until the next fetch reads them again.
    static constexpr const char* kOutdatedText = "utdatert — hent på nytt";
    void markOutdated(const TillKey& till) { outdated_.insert(till); }
    bool outdated(const TillKey& till) const { return outdated_.contains(till); }
    // What the grid's till group row notes: why the till gets no file, that
    // its rows are outdated, a file waiting for it, and its state when it is
    // not waiting.
    QString tillNote(const TillKey& till) const;

    // The filter rule, public for the grid and tests.
    bool memInnstillingFilterRecord(const SettingsRow& row) const;

private:
    template <typename Lines>
    int loadRows(const QString& avdelingsnummer, const QString& kassenummer, const Lines& lines);
    bool admits(const SettingsRow& row) const override { return memInnstillingFilterRecord(row); }
    std::optional<TillKey> onlyTill() const override;
    void memInnstillingAfterPost() { fIsDirty_ = true; }

    SettingsTable memInnstilling_;
    TillList memKasse_;
    bool fIsDirty_ = false;
    bool fInnstillingFiltered_ = false;
    bool visKunEndredeLinjer_ = false;
    QHash<TillKey, NotRead> notRead_;
    QHash<TillKey, QString> unreadable_;
    FetchedFiles fetchedFiles_;
    QHash<TillKey, TillState> tillStates_;
    QSet<TillKey> outdated_;
    TextInterner names_;  // the rows' section and setting names, each spelling once
    // The rows' current values, each text once: a fleet's tills mostly share
    // their values, and a string per row costs some 60 bytes. Fetch after
    // fetch brings new values, so past a bound it starts afresh.
    TextInterner values_;
    static constexpr std::size_t kMostSharedValues = std::size_t(1) << 18;
    void boundSharedValues();
};

}  // namespace tamrik
