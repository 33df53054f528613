#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "data/Configuration.h"
#include "data/SettingsFileBytes.h"
#include "data/TillFiles.h"
#include "data/TillHistory.h"
#include "data/TillList.h"
#include "data/sql/Connection.h"
#include "support/Clock.h"
#include "support/LatestFileWriter.h"

namespace tamrik {

// Where status texts go (the main window's ShowStatus).
using StatusSink = std::function<void(const QString&)>;

// The link to one till database at a time (connTamrikPOS) and the exchange
// of settings files through its BinaryObject table. The till's connection
// details go in, lines come out; nothing is read from a window.
//
// Every file that passes is also written to the scratch file "tmp.ini" in
// the application folder (atomically, so a reader never sees half a file),
// but the data itself travels in memory. Links that work at the same time
// share one writer of the scratch file, which merges their writes. Every
// file fetched and every file stored is kept in the till's history
// (TillHistory). The till password never
// appears in a status text or an error text we compose.
class TillLink {
public:
    // `scratchFile`: the writer shared with the other links of a run; a
    // link of its own when none is given.
    // `clock` dates the stored files and the history's entries.
    TillLink(const Configuration& configuration, const QString& applicationFolder, StatusSink showStatus,
             std::shared_ptr<LatestFileWriter> scratchFile = {}, const Clock& clock = Clock::system());
    TillLink(const TillLink&) = delete;
    TillLink& operator=(const TillLink&) = delete;

    // Closes the link and opens it to `till`'s database. The provider code
    // picks the client provider; a code outside 0..3 keeps the previous
    // till's. Errors (unreachable server, refused login) go to the caller
    // with the driver's message; the status line then still shows the
    // connecting text.
    void connectToTill(const TillRow& till);
    // The till's server offered no TLS and Encrypt=request let the
    // connection go on without it.
    bool connectedInClear() const { return connection_.inClear(); }

    // The settings file the till has published (direction 1, status 0; the
    // first row the server returns, and only that row is read, however
    // many large ones match). Empty when it has published none.
    QStringList fetchSettingsFile();

    // The till's published file and the file waiting for it, as they are
    // now, read without waiting for locks; nothing is kept.
    TillFiles readTillFiles();
    // What a fetch takes: readTillFiles, the file the till will see next
    // through the scratch file, and the published file kept in the history.
    TillFiles fetchTillFiles();

    // One higher than the highest BO_ID, 1 for an empty table, in 64 bits
    // (an error at the very top). To hand out a number nobody else takes,
    // call it inside a write transaction that holds BinaryObject's lock
    // (storeSettingsFile does).
    qint64 nextObjectId();

    // Leaves `lines` as the file for the till: rewrites the row the till has
    // not taken up yet (status 0 or 2; else the first direction-0
    // settings-file row) or appends one, and removes every other row not
    // taken up, in the same transaction; with status 2 when `immediateEffect`
    // ("Umiddelbar virkning"), else 0. The lines become bytes in the till
    // files' code page (SettingsFileBytes); a character it cannot hold fails
    // the store, naming the section and setting. `checkReadBack` is then
    // given the file as our reader reads those very bytes back, and may throw
    // to stop the store before anything is written. The new BO_ID is taken
    // and written in one transaction that keeps other writers out of
    // BinaryObject; a next BO_ID that the column cannot hold (an int column
    // at 2147483647) fails the store. The send is kept in the history as
    // pending before the commit and marked sent after it. Returns the BO_ID
    // and the bytes stored, which the local copy repeats.
    struct StoreReceipt {
        bool stored = false;  // false: the decision stored nothing
        qint64 id = 0;
        QByteArray bytes;
        FileStamps before;  // the till's files as read under the lock, before the store
        // The file is stored (committed) but could not be kept in the history: why.
        QString keepFailure;
    };
    using ReadBackCheck = std::function<void(const QStringList& readBack)>;
    StoreReceipt storeSettingsFile(const QStringList& lines, bool immediateEffect,
                                   const ReadBackCheck& checkReadBack = {});
    // The same, with the file decided under the lock: the till's published
    // and waiting files are read again there, and `decide` says from them
    // which lines to store and how to check them, or throws to store
    // nothing, or gives none to store nothing (the receipt says so). No other
    // writer can change the till's files between that read and the store.
    struct FileToStore {
        QStringList lines;
        ReadBackCheck checkReadBack;
    };
    using StoreDecision = std::function<std::optional<FileToStore>(const TillFiles& now)>;
    StoreReceipt storeDecidedSettingsFile(const StoreDecision& decide, bool immediateEffect);
    // The same for a file that is already bytes (a kept file sent back byte
    // for byte). `check` is given the till's files as read under the lock and
    // may throw to store nothing. A database failure (a lock held past the
    // time-out, a lost server) names the till before the server's own message.
    using FilesCheck = std::function<void(const TillFiles& now)>;
    StoreReceipt storeEncodedSettingsFile(const QByteArray& bytes, bool immediateEffect,
                                          const FilesCheck& check = {});
    // A settings file's bytes as our reader reads them, in the till files' code page.
    QStringList readSettingsFile(const QByteArray& bytes) const;
    // The same, telling whether every byte could be read.
    SettingsFileBytes::Decoded decodeSettingsFile(const QByteArray& bytes) const;
    // The same lines in one packed block.
    SettingsFileBytes::DecodedPacked decodeSettingsFilePacked(const QByteArray& bytes) const;

    // The points of a store at which a run can end (a crash, a kill) with
    // the send's record kept but not yet marked done; a test makes the
    // store stop there by throwing from `interruption`.
    enum class StoreStep { Recorded, Committed };
    void setStoreInterruption(std::function<void(StoreStep)> interruption) {
        storeInterruption_ = std::move(interruption);
    }

    sql::Provider provider() const { return provider_; }
    // The settings of the last connection attempt (password included: for
    // the driver only).
    const sql::ConnectionSettings& connectionSettings() const { return connection_.settings(); }
    // The scratch file of the application folder, for links to share.
    static std::shared_ptr<LatestFileWriter> scratchFileOf(const QString& applicationFolder);
    const TillHistory& history() const { return history_; }

    static constexpr const char* kScratchFileName = "tmp.ini";
    static constexpr const char* kSettingsFileType = "TAMRIKPOS.INI";

private:
    void showStatus(const QString& text) const;
    void interruptAt(StoreStep step) const;
    void writeScratchFile(const QByteArray& bytes) const;
    // Takes the lock, asks `bytesFor` for the file given the till's files
    // now, and stores it.
    using BytesFor = std::function<std::optional<QByteArray>(const TillFiles& now)>;
    StoreReceipt storeInTransaction(const BytesFor& bytesFor, bool immediateEffect);
    std::optional<ExchangeFile> readExchangeFile(sql::Statement statement);
    // The stored row's object, read back in the transaction, is the very bytes sent.
    void requireStoredAsSent(qint64 id, const QByteArray& bytes);

    const sql::ConnectionSettings base_;
    const QString codePage_;
    const std::shared_ptr<LatestFileWriter> scratchFile_;
    const StatusSink showStatus_;
    sql::Connection connection_;
    TillHistory history_;
    const Clock& clock_;
    QString department_;  // of the till connected last, trimmed
    QString till_;
    sql::Provider provider_ = sql::Provider::prSQL;
    QString connectedTill_;  // "avd. D kasse K" of the last connectToTill, for store errors
    std::function<void(StoreStep)> storeInterruption_;
};

// The provider table: the provider a code selects, or `current` for a code
// outside 0..3 (carried from the previous till). No code means prSQL.
sql::Provider providerForCode(std::optional<int> code, sql::Provider current);

}  // namespace tamrik
