/*
 * Acts as the till software on a till's SQLite database, through the BinaryObject table. publish
 * and takeUp each begin a transaction and take BinaryObject's write lock before publishLocked
 * picks the next BO_ID. publishLocked then rewrites the published row, or inserts one if none
 * exists. takeUp first reads and deletes a row the head office left, and can change one setting in
 * it through altered before publishing it. The free functions open till files in a folder and run
 * takeUp on each.
 */
#include "fleet/TillSimulator.h"

#include <QDateTime>
#include <QDir>

#include "data/SettingsFileBytes.h"
#include "data/sql/Connection.h"
#include "data/sql/Query.h"
#include "fleet/DemoFleet.h"

namespace tamrik::tools {

namespace {

// An empty table or a NULL maximum gives 1, otherwise max plus one (41 gives 42); callers hold the
// lock so no other writer picks the same number.
int nextId(sql::Connection& c) {
    sql::Query max(c, c.sqlText(sql::Statement::MaxObjectId));
    max.open();
    return max.isEmpty() || max.isNull(0) ? 1 : max.integer(0) + 1;
}

void lock(sql::Connection& c) {
    sql::Query q(c, c.sqlText(sql::Statement::LockBinaryObject));
    q.open();
}

}  // namespace

int TillSimulator::publishLocked(const QByteArray& bytes) {
    // The published row is rewritten in place with a new number, as the
    // tool does with the row it leaves: numbers only ever grow.
    const int id = nextId(till_);
    // One map binds both the UPDATE and the fallback INSERT.
    const QVariantMap values = {{QStringLiteral("id"), id},
                                {QStringLiteral("when"), QDateTime::currentDateTime()},
                                {QStringLiteral("object"), bytes}};
    // The rowid subquery with LIMIT 1 rewrites at most one row even when several published rows
    // exist; zero rows updated means none existed, and the INSERT below adds it.
    const int updated = till_.execute(
        QStringLiteral(
            "UPDATE BinaryObject SET BO_ID = :id, BO_DATETIME = :when, BO_OBJECT = :object WHERE rowid = "
            "(SELECT rowid FROM BinaryObject WHERE BO_TYPE = 'TAMRIKPOS.INI' AND BO_DIRECTION = 1 AND "
            "BO_STATUS = 0 LIMIT 1)"),
        values);
    if (updated == 0) {
        till_.execute(
            QStringLiteral("INSERT INTO BinaryObject (BO_ID, BO_TYPE, BO_DIRECTION, BO_STATUS, "
                           "BO_DATETIME, BO_OBJECT) VALUES (:id, 'TAMRIKPOS.INI', 1, 0, :when, :object)"),
            values);
    }
    return id;
}

int TillSimulator::publish(const QByteArray& bytes) {
    sql::Transaction transaction(till_);
    lock(till_);
    const int id = publishLocked(bytes);
    transaction.commit();
    return id;
}

QByteArray TillSimulator::altered(const QByteArray& bytes, const Alteration& alteration) {
    // The UTF-8 byte-order mark decides the code page for both decoding and re-encoding, so the
    // result keeps the input's encoding.
    const bool utf8 = bytes.startsWith("\xEF\xBB\xBF");
    const QString codePage = utf8 ? QStringLiteral("UTF-8") : QStringLiteral("windows-1252");
    QStringList lines = SettingsFileBytes::decode(bytes, codePage);
    const QString wanted = alteration.name + u'=' + alteration.value;
    int sectionAt = -1;
    bool inSection = false, done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            // A later block with the same name is never searched or changed.
            if (inSection) break;  // only the first block of a name is read
            inSection =
                line.mid(1, line.indexOf(u']') - 1).compare(alteration.section, Qt::CaseInsensitive) == 0;
            if (inSection) sectionAt = i;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines starting with '='; a match is replaced whole by name=value, losing
        // its original spacing and case.
        if (inSection && eq > 0 &&
            line.left(eq).trimmed().compare(alteration.name, Qt::CaseInsensitive) == 0) {
            lines[i] = wanted;
            done = true;
        }
    }
    // A missing section is appended at the end with the setting; a missing setting goes right
    // after its section's first header.
    if (!done) {
        if (sectionAt < 0)
            lines << u'[' + alteration.section + u']' << wanted;
        else
            lines.insert(sectionAt + 1, wanted);
    }
    return SettingsFileBytes::encode(lines, codePage);
}

bool TillSimulator::takeUp(const std::optional<Alteration>& alteration) {
    sql::Transaction transaction(till_);
    lock(till_);
    sql::Query left(till_,
                    QStringLiteral("SELECT BO_ID, BO_OBJECT FROM BinaryObject WHERE BO_DIRECTION = 0 AND "
                                   "BO_TYPE = 'TAMRIKPOS.INI' AND BO_STATUS IN (0, 2)"));
    left.open();
    // Returning here skips the commit, so nothing is written when nothing was left.
    if (left.isEmpty()) return false;
    // Only the first row the query returns is taken up.
    const QByteArray bytes =
        left.isNull(QStringLiteral("BO_OBJECT")) ? QByteArray() : left.bytes(QStringLiteral("BO_OBJECT"));
    const QVariant id = left.value(QStringLiteral("BO_ID"));
    // NULL never equals :id in SQL, so a NULL BO_ID needs its own IS NULL delete; either form
    // removes every left row sharing that BO_ID.
    if (id.isNull()) {
        till_.execute(
            QStringLiteral("DELETE FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_TYPE = 'TAMRIKPOS.INI' "
                           "AND BO_STATUS IN (0, 2) AND BO_ID IS NULL"));
    } else {
        till_.execute(
            QStringLiteral("DELETE FROM BinaryObject WHERE BO_DIRECTION = 0 AND BO_TYPE = 'TAMRIKPOS.INI' "
                           "AND BO_STATUS IN (0, 2) AND BO_ID = :id"),
            {{QStringLiteral("id"), id}});
    }
    // The delete and the new published row become visible together at commit.
    publishLocked(alteration ? altered(bytes, *alteration) : bytes);
    transaction.commit();
    return true;
}

// Department "10" and till "1" give "kasse_10_1.db".
QString tillFileName(const QString& department, const QString& till) {
    return QStringLiteral("kasse_%1_%2.db").arg(department, till);
}

bool takeUpFile(const QString& tillFolder, const QString& file, const TillSimulator::Alteration& alteration,
                bool altering) {
    sql::ConnectionSettings s;
    s.kind = sql::DatabaseKind::Sqlite;
    s.server = tillFolder;
    s.database = file;
    sql::Connection c(s);
    c.open();
    // The alteration is passed on only when `altering` is true; otherwise it is ignored.
    return TillSimulator(c).takeUp(altering ? std::optional(alteration) : std::nullopt);
}

QStringList takeUpFleet(const QString& fleetFolder,
                        const QHash<QString, TillSimulator::Alteration>& alterations) {
    const QDir tills(QDir(fleetFolder).filePath(QLatin1String(kTillFolder)));
    QStringList tookUp;
    // Only *.db files in the fleet's till folder are visited, in name order, so the returned list
    // follows that order; a till with no entry in `alterations` takes up its file unchanged.
    for (const QString& file : tills.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
        const auto alteration = alterations.constFind(file);
        const bool altering = alteration != alterations.cend();
        if (takeUpFile(tills.absolutePath(), file, altering ? *alteration : TillSimulator::Alteration{},
                       altering))
            tookUp << file;
    }
    return tookUp;
}

}  // namespace tamrik::tools
