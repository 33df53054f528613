#include "data/sql/OdbcDriver.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "data/sql/FreeTdsConfiguration.h"
#include "support/Error.h"

namespace tamrik::sql {

bool isFreeTds(const QString& driver) {
    return driver.compare(QLatin1String(kFreeTdsDriver), Qt::CaseInsensitive) == 0 ||
           driver.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive);
}

namespace {

QString firstMicrosoftDriver(const QStringList& installed) {
    for (const QString& wanted : microsoftOdbcDrivers()) {
        for (const QString& have : installed) {
            if (have.compare(wanted, Qt::CaseInsensitive) == 0) return have;
        }
    }
    return {};
}

}  // namespace

QStringList microsoftOdbcDrivers() {
    return {QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("ODBC Driver 17 for SQL Server")};
}

QStringList installedOdbcDrivers() {
    QStringList drivers;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return drivers;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR description[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT descriptionLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, description, sizeof description, &descriptionLength,
                                    attributes, sizeof attributes, &attributesLength))) {
        drivers << QString::fromLocal8Bit(reinterpret_cast<const char*>(description));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return drivers;
}

QString odbcDriverFor(Provider provider, const QString& override, const QStringList& installed) {
    if (provider == Provider::prCompact) {
        throw Error(QStringLiteral("SQL Server Compact (prCompact) er ikke tilgjengelig på dette systemet"));
    }
    if (!override.isEmpty()) return override;
    const QString microsoft = firstMicrosoftDriver(installed);
    switch (provider) {
        case Provider::prAuto:
        case Provider::prNativeClient:
            return microsoft.isEmpty() ? QString::fromLatin1(kFreeTdsDriver) : microsoft;
        case Provider::prSQL:
        case Provider::prCompact:
            break;
    }
    return QString::fromLatin1(kFreeTdsDriver);
}

ServerAddress parseServerAddress(const QString& server) {
    ServerAddress address;
    QString rest = server;
    const qsizetype comma = rest.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        bool ok = false;
        const int port = rest.mid(comma + 1).trimmed().toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            throw Error(QStringLiteral("Ugyldig portnummer i servernavnet \"%1\"").arg(server));
        }
        address.port = port;
        address.portGiven = true;
        rest = rest.left(comma);
    }
    const qsizetype backslash = rest.indexOf(QLatin1Char('\\'));
    if (backslash >= 0) {
        address.instance = rest.mid(backslash + 1).trimmed();
        if (address.instance.isEmpty()) {
            throw Error(QStringLiteral("Mangler instansnavn etter \\ i servernavnet \"%1\"").arg(server));
        }
        rest = rest.left(backslash);
    }
    address.host = rest.trimmed();
    return address;
}

QString odbcValue(const QString& value) {
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString odbcConnectionString(const ConnectionSettings& settings, const QString& driver) {
    const ServerAddress address = parseServerAddress(settings.server);
    if (address.needsBrowser()) {
        throw Error(QStringLiteral("Porten til instansen %1 er ikke slått opp").arg(settings.server));
    }
    return odbcConnectionString(
        settings, driver, address,
        isFreeTds(driver) ? FreeTdsConfiguration::instance().sectionFor(address, settings) : QString());
}

QString odbcConnectionString(const ConnectionSettings& settings, const QString& driver,
                             const ServerAddress& address, const QString& freeTdsSection) {
    const bool freeTds = isFreeTds(driver);
    // FreeTDS (1.3) ends a braced value at the first "};" and does not undo
    // a doubled "}", so no escaping keeps such a value in its key. A value
    // with "}" is refused for it; the field is named, never its content.
    const auto value = [freeTds](const QString& text, const char* field) {
        if (freeTds && text.contains(QLatin1Char('}'))) {
            throw Error(QStringLiteral("%1 inneholder tegnet }, som ODBC-driveren FreeTDS ikke kan ta "
                                       "imot trygt")
                            .arg(QLatin1String(field)));
        }
        return odbcValue(text);
    };
    QStringList parts;
    parts << QStringLiteral("DRIVER=") + odbcValue(driver);
    if (freeTds) {
        // The section holds host, port and how the certificate is checked;
        // FreeTDS reads it first, so the keys below override nothing of it
        // but what they name.
        if (freeTdsSection.isEmpty()) throw Error(QStringLiteral("Mangler FreeTDS-oppsett for tjeneren"));
        parts << QStringLiteral("Servername=") + value(freeTdsSection, "Servernavnet");
    } else {
        parts << QStringLiteral("SERVER=") +
                     value(QStringLiteral("%1,%2").arg(address.host).arg(address.port), "Servernavnet");
    }
    parts << QStringLiteral("DATABASE=") + value(settings.database, "Databasenavnet");
    if (settings.authentication == Authentication::auWindows) {
        parts << QStringLiteral("Trusted_Connection=Yes");
    } else {
        parts << QStringLiteral("UID=") + value(settings.userName, "Brukernavnet")
              << QStringLiteral("PWD=") + value(settings.password, "Passordet");
    }
    if (freeTds) {
        // An unpinned protocol version can hang on a silent server; QODBC
        // hands FreeTDS narrow strings, which we keep in UTF-8. The
        // statement time-out covers the driver's own statements at login;
        // FreeTDS waits as long again for a cancel, hence half.
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8")
              << QStringLiteral("Timeout=%1").arg(std::max(1, settings.timeoutSeconds / 2));
        static const char* const kFreeTdsEncryption[] = {"off", "request", "require"};
        parts << QStringLiteral("Encryption=") +
                     QLatin1String(kFreeTdsEncryption[static_cast<int>(settings.encryption)]);
    } else {
        // Microsoft's driver always encrypts the login when the server
        // offers it; "yes" encrypts everything and refuses a server without
        // TLS. Version 18 would encrypt everything by default.
        parts << QStringLiteral("Encrypt=") +
                     QLatin1String(settings.encryption == Encryption::Require ? "yes" : "no")
              << QStringLiteral("TrustServerCertificate=") +
                     QLatin1String(settings.trustServerCertificate ? "yes" : "no");
    }
    return parts.join(QLatin1Char(';'));
}

}  // namespace tamrik::sql
