#include "data/TillLink.h"

#include <QDateTime>
#include <limits>

#include "data/SettingsFileBytes.h"
#include "data/sql/DatabaseError.h"
#include "data/sql/Dialect.h"
#include "data/sql/Query.h"
#include "support/Error.h"
#include "support/Text.h"

namespace tamrik {

sql::Provider providerForCode(std::optional<int> code, sql::Provider current) {
    if (!code) return sql::Provider::prSQL;
    switch (*code) {
        case 0:
            return sql::Provider::prAuto;
        case 1:
            return sql::Provider::prCompact;
        case 2:
            return sql::Provider::prNativeClient;
        case 3:
            return sql::Provider::prSQL;
        default:
            return current;
    }
}

std::shared_ptr<LatestFileWriter> TillLink::scratchFileOf(const QString& applicationFolder) {
    return std::make_shared<LatestFileWriter>(applicationFolder + QLatin1String(kScratchFileName));
}

TillLink::TillLink(const Configuration& configuration, const QString& applicationFolder,
                   StatusSink showStatus, std::shared_ptr<LatestFileWriter> scratchFile, const Clock& clock)
    : base_(configuration.tillConnectionSettings(applicationFolder)),
      codePage_(configuration.codePage),
      scratchFile_(scratchFile ? std::move(scratchFile) : scratchFileOf(applicationFolder)),
      showStatus_(std::move(showStatus)),
      connection_(base_),
      history_(applicationFolder, configuration.historyDays, clock),
      clock_(clock) {}

void TillLink::interruptAt(StoreStep step) const {
    if (storeInterruption_) storeInterruption_(step);
}

void TillLink::showStatus(const QString& text) const {
    if (showStatus_) showStatus_(text);
}

void TillLink::connectToTill(const TillRow& till) {
    connection_.close();
    department_ = till.departmentForMessages();
    till_ = till.tillForMessages();
    connectedTill_ =
        QStringLiteral("avd. %1 kasse %2").arg(till.departmentForMessages(), till.tillForMessages());
    showStatus(QStringLiteral("Kobler til kasse %1 på avdeling %2 ...")
                   .arg(till.tillForMessages(), till.departmentForMessages()));

    sql::ConnectionSettings settings = base_;
    settings.server = text::trimmed(till.Ikk_Server);
    settings.database = text::trimmed(till.Ikk_Database);
    settings.userName = text::trimmed(till.Ikk_Brukernavn);
    settings.password = text::trimmed(till.Ikk_Passord);
    provider_ = providerForCode(till.Ikk_Provider, provider_);
    settings.provider = provider_;
    settings.authentication = sql::Authentication::auServer;
    settings.describedAs = connectedTill_;
    connection_.setSettings(std::move(settings));
    connection_.open();
    showStatus(QStringLiteral("Koblet til kasse %1 på avdeling %2")
                   .arg(till.tillForMessages(), till.departmentForMessages()));
}

void TillLink::writeScratchFile(const QByteArray& bytes) const { scratchFile_->write(bytes); }

QStringList TillLink::fetchSettingsFile() {
    sql::Query query(connection_, connection_.sqlText(sql::Statement::FetchSettingsFile));
    query.setRowLimit(1);  // every further row may be another large object, never used
    query.open();
    if (query.isEmpty()) return {};
    const QByteArray bytes =
        query.isNull(QStringLiteral("BO_OBJECT")) ? QByteArray() : query.bytes(QStringLiteral("BO_OBJECT"));
    writeScratchFile(bytes);
    history_.keep(department_, till_, HistoryDirection::Fetched, bytes);
    return readSettingsFile(bytes);
}

void TillLink::requireStoredAsSent(qint64 id, const QByteArray& bytes) {
    // Read back as the database holds it, before the commit: a driver or a
    // column that cut or changed the object must not leave it for the till.
    sql::Query query(connection_, connection_.sqlText(sql::Statement::StoredObject));
    query.setParameter(QStringLiteral("id"), id);
    query.open();
    const QByteArray held = query.isEmpty() || query.isNull(QStringLiteral("BO_OBJECT"))
                                ? QByteArray()
                                : query.bytes(QStringLiteral("BO_OBJECT"));
    if (query.isEmpty() || held != bytes)
        throw Error(
            QStringLiteral(
                "Ny TamrikPOS.ini fil er ikke sendt til %1: databasen holdt ikke de %2 bytene som ble "
                "lagret (leste %3 byte tilbake)")
                .arg(connectedTill_)
                .arg(bytes.size())
                .arg(held.size()));
}

std::optional<ExchangeFile> TillLink::readExchangeFile(sql::Statement statement) {
    sql::Query query(connection_, connection_.sqlText(statement));
    query.setRowLimit(1);  // every further row may be another large object, never used
    query.open();
    if (query.isEmpty()) return std::nullopt;
    ExchangeFile file;
    const QVariant when = query.value(QStringLiteral("BO_DATETIME"));
    if (!when.isNull()) file.writtenAt = when.toDateTime();
    if (!query.isNull(QStringLiteral("BO_OBJECT"))) file.bytes = query.bytes(QStringLiteral("BO_OBJECT"));
    return file;
}

TillFiles TillLink::readTillFiles() {
    TillFiles files;
    files.published = readExchangeFile(sql::Statement::PublishedSettingsFile);
    files.waiting = readExchangeFile(sql::Statement::WaitingSettingsFile);
    return files;
}

TillFiles TillLink::fetchTillFiles() {
    TillFiles files = readTillFiles();
    if (const ExchangeFile* next = files.next()) writeScratchFile(next->bytes);
    if (files.published) history_.keep(department_, till_, HistoryDirection::Fetched, files.published->bytes);
    return files;
}

qint64 TillLink::nextObjectId() {
    sql::Query query(connection_, connection_.sqlText(sql::Statement::MaxObjectId));
    query.open();
    if (query.isEmpty() || query.isNull(0)) return 1;
    const qint64 highest = query.integer64(0);
    if (highest == std::numeric_limits<qint64>::max())
        throw Error(QStringLiteral(
                        "BO_ID i BinaryObject har nådd det største mulige tallet (%1): ingen fil er lagret")
                        .arg(highest));
    return highest + 1;
}

TillLink::StoreReceipt TillLink::storeSettingsFile(const QStringList& lines, bool immediateEffect,
                                                   const ReadBackCheck& checkReadBack) {
    // Encoding and the check first: either stops the store before anything is written.
    const QByteArray bytes = SettingsFileBytes::encode(lines, codePage_);
    if (checkReadBack) checkReadBack(readSettingsFile(bytes));
    return storeInTransaction([&bytes](const TillFiles&) -> std::optional<QByteArray> { return bytes; },
                              immediateEffect);
}

TillLink::StoreReceipt TillLink::storeDecidedSettingsFile(const StoreDecision& decide, bool immediateEffect) {
    return storeInTransaction(
        [this, &decide](const TillFiles& now) -> std::optional<QByteArray> {
            const std::optional<FileToStore> file = decide(now);
            if (!file) return std::nullopt;
            QByteArray bytes = SettingsFileBytes::encode(file->lines, codePage_);
            if (file->checkReadBack) file->checkReadBack(readSettingsFile(bytes));
            return bytes;
        },
        immediateEffect);
}

QStringList TillLink::readSettingsFile(const QByteArray& bytes) const {
    return SettingsFileBytes::decode(bytes, codePage_);
}

SettingsFileBytes::Decoded TillLink::decodeSettingsFile(const QByteArray& bytes) const {
    return SettingsFileBytes::decodeChecked(bytes, codePage_);
}

SettingsFileBytes::DecodedPacked TillLink::decodeSettingsFilePacked(const QByteArray& bytes) const {
    return SettingsFileBytes::decodePacked(bytes, codePage_);
}

TillLink::StoreReceipt TillLink::storeEncodedSettingsFile(const QByteArray& bytes, bool immediateEffect,
                                                          const FilesCheck& check) {
    return storeInTransaction(
        [&bytes, &check](const TillFiles& now) -> std::optional<QByteArray> {
            if (check) check(now);
            return bytes;
        },
        immediateEffect);
}

TillLink::StoreReceipt TillLink::storeInTransaction(const BytesFor& bytesFor, bool immediateEffect) {
    try {
        // The number is taken and written under BinaryObject's write lock, so
        // no other writer (the till software, another copy of this tool) can
        // take the same one in between, nor change the till's files between
        // our last look at them and the store.
        sql::Transaction transaction(connection_);
        {
            sql::Query lock(connection_, connection_.sqlText(sql::Statement::LockBinaryObject));
            lock.open();
        }
        StoreReceipt stored;
        const TillFiles now = readTillFiles();
        stored.before = now.stamps();
        std::optional<QByteArray> bytes = bytesFor(now);
        // Nothing to store: the transaction ends without a write.
        if (!bytes) return stored;
        stored.bytes = std::move(*bytes);

        sql::Query query(connection_, connection_.sqlText(sql::Statement::StoredSettingsFileRows));
        query.setTable(QLatin1String(sql::kBinaryObjectTable));
        query.open();
        writeScratchFile(stored.bytes);
        const auto waiting = [&query] {
            const QVariant status = query.value(QStringLiteral("BO_STATUS"));
            return !status.isNull() && (status.toInt() == 0 || status.toInt() == 2);
        };
        if (query.isEmpty()) {
            query.append();
        } else {
            // The row the till has not taken up yet, when there is one; any
            // other such row goes below.
            query.first();
            while (!query.atEnd() && !waiting()) query.next();
            if (query.atEnd()) query.first();
            query.edit();
        }
        query.setValue(QStringLiteral("BO_DATETIME"), clock_.now());
        query.setValue(QStringLiteral("BO_DIRECTION"), 0);
        query.setValue(QStringLiteral("BO_STATUS"), immediateEffect ? 2 : 0);
        query.setValue(QStringLiteral("BO_TYPE"), QLatin1String(kSettingsFileType));
        const qint64 id = nextObjectId();
        const qint64 largest =
            sql::largestInteger(connection_.dialect(), query.columnType(QStringLiteral("BO_ID")));
        if (id > largest)
            throw Error(
                QStringLiteral("BO_ID i BinaryObject kan ikke bli større enn %1, og det høyeste nummeret er "
                               "nådd: ingen fil er lagret")
                    .arg(largest));
        query.setValue(QStringLiteral("BO_ID"), id);
        query.setBytes(QStringLiteral("BO_OBJECT"), stored.bytes);
        query.post();
        // A second file waiting beside ours could reach the till instead of
        // it, or after it, and undo the change: none stays.
        for (query.first(); !query.atEnd();) {
            if (waiting() && query.value(QStringLiteral("BO_ID")).toLongLong() != id)
                query.remove();
            else
                query.next();
        }
        requireStoredAsSent(id, stored.bytes);
        // Kept before the commit: a run that ends at any point from here
        // leaves a record of the send, which the till's rows confirm or not.
        const HistoryEntry pending = history_.keepPending(
            department_, till_, stored.bytes,
            now.published ? std::optional<QByteArray>(now.published->bytes) : std::nullopt);
        interruptAt(StoreStep::Recorded);
        transaction.commit();
        interruptAt(StoreStep::Committed);
        stored.stored = true;
        stored.id = id;
        // The till has its file now, whatever happens to our own copy of it.
        try {
            history_.markSent(department_, till_, pending);
        } catch (const Error& e) {
            stored.keepFailure = e.message();
        }
        return stored;
    } catch (const sql::DatabaseError& e) {
        throw sql::DatabaseError(
            QStringLiteral("Kunne ikke lagre TamrikPOS.ini på %1: %2").arg(connectedTill_, e.message()));
    }
}

}  // namespace tamrik
