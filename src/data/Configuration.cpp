#include "data/Configuration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QFile>

#include <QStringDecoder>
#include <QStringEncoder>

#include "data/ApplicationPath.h"
#include "data/ProfileReader.h"
#include "data/sql/FreeTdsConfiguration.h"
#include "support/Error.h"
#include "support/Text.h"

namespace tamrik {

namespace {

constexpr char16_t kSection[] = u"General";

sql::DatabaseKind parseDriver(const QString& value) {
    const QString v = value.trimmed();
    for (const char* name : {"", "SQLServer", "SQL Server", "MSSQL", "ODBC", "QODBC"}) {
        if (v.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return sql::DatabaseKind::SqlServer;
    }
    for (const char* name : {"SQLite", "QSQLITE"}) {
        if (v.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return sql::DatabaseKind::Sqlite;
    }
    throw Error(QStringLiteral("Ukjent verdi for Driver i %1: \"%2\" (bruk SQLServer eller SQLite)")
                    .arg(QLatin1String(Configuration::kFileName), value));
}

// Whether settings files in this code page can be read and written line by
// line: CR, LF, "[", "]", "=" and every other ASCII character must be the
// same single byte they are in ASCII, never part of a longer character.
// UTF-8 is built that way; other pages qualify when every byte is one
// character of its own (the Windows single-byte pages). UTF-16 and the
// double-byte and EBCDIC pages do not.
bool carriesTheFileFormat(const QByteArray& name) {
    if (QStringConverter::encodingForName(name.constData()) == QStringConverter::Utf8) return true;
    QByteArray everyByte(256, '\0');
    for (int b = 0; b < 256; ++b) everyByte[b] = char(b);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(everyByte);
    if (text.size() != 256) return false;
    for (int b = 0; b < 128; ++b)
        if (text[b] != QChar(b)) return false;
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    const QByteArray ascii = encoder.encode(text.left(128));
    return !encoder.hasError() && ascii == everyByte.left(128);
}

int parseHistoryDays(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return 90;
    bool isNumber = false;
    const int days = v.toInt(&isNumber);
    if (!isNumber || days < 0)
        throw Error(
            QStringLiteral("Ugyldig verdi for HistoryDays i %1: \"%2\" (antall dager, 0 beholder alt)")
                .arg(QLatin1String(Configuration::kFileName), value));
    return days;
}

// Where deploy.ini is looked for in this run; without the application
// object only the user's and the system's folders are known.
QStringList deployFoldersOfThisRun() {
    if (!QCoreApplication::instance()) return deployFolders(QString()).mid(1);
    const QString program = ProgramFileName();
    return deployFolders(program.left(program.lastIndexOf(u'/') + 1));
}

QString installedExample() {
#ifdef TAMRIK_EXAMPLES_DIR
    const QString example = QStringLiteral(TAMRIK_EXAMPLES_DIR "/") + QLatin1String(Configuration::kFileName);
    if (QFileInfo(example).isFile()) return example;
#endif
    return {};
}

sql::Encryption parseEncryption(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty() || v.compare(QLatin1String("require"), Qt::CaseInsensitive) == 0)
        return sql::Encryption::Require;
    if (v.compare(QLatin1String("request"), Qt::CaseInsensitive) == 0) return sql::Encryption::Request;
    if (v.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) return sql::Encryption::Off;
    throw Error(QStringLiteral("Ugyldig verdi for Encrypt i %1: \"%2\" (bruk off, request eller require)")
                    .arg(QLatin1String(Configuration::kFileName), value));
}

bool parseTrust(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty() || v.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0) return false;
    if (v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0) return true;
    throw Error(QStringLiteral("Ugyldig verdi for TrustServerCertificate i %1: \"%2\" (bruk yes eller no)")
                    .arg(QLatin1String(Configuration::kFileName), value));
}

}  // namespace

QString Configuration::missingFileHelp(const QString& problem, const QStringList& deployFolders,
                                       const QString& exampleFile) {
    QString help =
        text::escapedControls(problem) +
        QStringLiteral(
            "\n\nLegg en %1 der som sier hvor den sentrale databasen er, for eksempel:\n\n"
            "[General]\n"
            "Server=sql01.example.local,1433\n"
            "Database=TamrikSentral\n"
            "UserName=tamrik\n"
            "Password=hemmelig\n"
            "TrustedCertificates=tls/sql-servere.pem\n"
            "\nForbindelsene krypteres, og tjenerens sertifikat må bære navnet den nås med og være\n"
            "utstedt av en sertifiseringsinstans maskinen stoler på: legg kjedens CA-sertifikat,\n"
            "eller tjenernes egne selvsignerte sertifikater (eksportert fra hver SQL Server,\n"
            "Base-64 .CER), i PEM-filen TrustedCertificates peker på, relativt til mappen.\n"
            "TrustServerCertificate=yes tar imot hvilket som helst sertifikat, også fra en som\n"
            "utgir seg for tjeneren og da leser alle passordene.\n")
            .arg(QLatin1String(kFileName));
    if (!exampleFile.isEmpty())
        help += QStringLiteral("\nEt eksempel som forklarer hver innstilling:\n    %1\n")
                    .arg(text::escapedControls(exampleFile));
    if (!deployFolders.isEmpty()) {
        help += QStringLiteral(
                    "\nEn annen mappe velges med en %1 ([deploy] folder=MAPPE); den første som finnes av")
                    .arg(QLatin1String(kDeployFileName));
        for (const QString& folder : deployFolders)
            help += QStringLiteral("\n    %1%2")
                        .arg(text::escapedControls(folder), QLatin1String(kDeployFileName));
        help += QStringLiteral("\ngjelder.");
    }
    return help;
}

QStringList Configuration::connectionWarnings() const {
    if (driver != sql::DatabaseKind::SqlServer) return {};
    const QString connections =
        QStringLiteral("den sentrale databasen (%1) og kassene").arg(text::escapedControls(server));
    const QString file = QLatin1String(kFileName);
    QStringList warnings;
    if (encryption == sql::Encryption::Off)
        warnings << QStringLiteral(
                        "Encrypt=off i %1: %2 kobles til uten kryptering: passord og innstillinger "
                        "kan leses på nettet")
                        .arg(file, connections);
    if (encryption == sql::Encryption::Request)
        warnings << QStringLiteral(
                        "Encrypt=request i %1: etter innloggingen, og helt når tjeneren ikke tilbyr "
                        "kryptering, kobles %2 til uten kryptering: passord og innstillinger kan "
                        "leses på nettet (bruk Encrypt=require)")
                        .arg(file, connections);
    if (trustServerCertificate && encryption != sql::Encryption::Off)
        warnings << QStringLiteral(
                        "TrustServerCertificate=yes i %1: sertifikatet til %2 kontrolleres ikke, så "
                        "en som utgir seg for tjeneren får passord og innstillinger (bruk "
                        "TrustedCertificates)")
                        .arg(file, connections);
    return warnings;
}

QString Configuration::codePageName(const QString& value) {
    const QString v = value.trimmed();
    QString name = v.isEmpty() ? QStringLiteral("windows-1252") : v;
    bool isNumber = false;
    const int number = v.toInt(&isNumber);
    if (isNumber) {
        name = number == 65001 ? QStringLiteral("UTF-8") : QStringLiteral("windows-%1").arg(number);
        if (!QStringDecoder(name.toLatin1().constData()).isValid()) name = QStringLiteral("cp%1").arg(number);
    }
    const QByteArray latin = name.toLatin1();
    if (!QStringDecoder(latin.constData()).isValid() || !QStringEncoder(latin.constData()).isValid()) {
        throw Error(
            QStringLiteral("Ukjent tegnsett for CodePage i %1: \"%2\"").arg(QLatin1String(kFileName), value));
    }
    if (!carriesTheFileFormat(latin)) {
        throw Error(
            QStringLiteral("Tegnsettet for CodePage i %1 kan ikke brukes i TamrikPOS.ini: \"%2\" (bruk et "
                           "enbytes Windows-tegnsett som 1252, eller 65001 for UTF-8)")
                .arg(QLatin1String(kFileName), value));
    }
    return name;
}

int Configuration::parallelFrom(const QString& value, const QString& source) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return kDefaultParallel;
    bool isNumber = false;
    const int n = v.toInt(&isNumber);
    if (!isNumber || n < 1 || n > kMaxParallel)
        throw Error(QStringLiteral("Ugyldig verdi for %1: \"%2\" (et helt tall fra 1 til %3)")
                        .arg(source, value)
                        .arg(kMaxParallel));
    return n;
}

Configuration Configuration::load(const QString& filePath) {
    // Without it every setting would be a default, and the first message a
    // person saw would be the driver's about a server nobody named.
    const QFileInfo info(filePath);
    const auto missing = [&](const QString& problem) {
        return ConfigurationMissing(missingFileHelp(problem, deployFoldersOfThisRun(), installedExample()));
    };
    if (!info.isFile())
        throw missing(QStringLiteral("Finner ikke %1 i mappen %2").arg(info.fileName(), info.absolutePath()));
    {
        QFile text(filePath);
        if (text.open(QIODevice::ReadOnly) && text.readAll().trimmed().isEmpty())
            throw missing(QStringLiteral("%1 i mappen %2 er tom").arg(info.fileName(), info.absolutePath()));
    }
    const ProfileReader file(filePath);
    Configuration c;
    c.server = file.value(kSection, u"Server");
    c.database = file.value(kSection, u"Database");
    c.userName = file.value(kSection, u"UserName");
    c.password = file.value(kSection, u"Password");
    c.driver = parseDriver(file.value(kSection, u"Driver"));
    c.odbcDriver = file.value(kSection, u"OdbcDriver");
    c.codePage = codePageName(file.value(kSection, u"CodePage"));
    c.parallel = parallelFrom(file.value(kSection, u"Parallel"),
                              QStringLiteral("Parallel i %1").arg(QLatin1String(kFileName)));
    c.historyDays = parseHistoryDays(file.value(kSection, u"HistoryDays"));
    c.encryption = parseEncryption(file.value(kSection, u"Encrypt"));
    c.trustServerCertificate = parseTrust(file.value(kSection, u"TrustServerCertificate"));
    const QString trusted = file.value(kSection, u"TrustedCertificates");
    if (!trusted.isEmpty()) {
        c.trustedCertificates = QDir::cleanPath(info.absoluteDir().absoluteFilePath(trusted));
        (void)sql::trustedCertificatesPem(c.trustedCertificates);  // a wrong path shows at start
    }
    return c;
}

sql::ConnectionSettings Configuration::centralConnectionSettings(const QString& applicationFolder) const {
    sql::ConnectionSettings s;
    s.kind = driver;
    s.server = server;
    s.database = database;
    s.userName = userName;
    s.password = password;  // set also when Windows authentication leaves it unused
    s.authentication = userName.isEmpty() ? sql::Authentication::auWindows : sql::Authentication::auServer;
    s.provider = sql::Provider::prAuto;
    s.timeoutSeconds = sql::kDefaultTimeoutSeconds;
    s.describedAs = QStringLiteral("kassekatalogen (den sentrale databasen)");
    s.odbcDriver = odbcDriver;
    s.baseFolder = applicationFolder;
    s.encryption = encryption;
    s.trustServerCertificate = trustServerCertificate;
    s.trustedCertificates = trustedCertificates;
    return s;
}

sql::ConnectionSettings Configuration::tillConnectionSettings(const QString& applicationFolder) const {
    sql::ConnectionSettings s;
    s.kind = driver;
    s.authentication = sql::Authentication::auServer;
    s.provider = sql::Provider::prSQL;
    s.timeoutSeconds = tillTimeoutSeconds;
    s.odbcDriver = odbcDriver;
    s.baseFolder = applicationFolder;
    s.encryption = encryption;
    s.trustServerCertificate = trustServerCertificate;
    s.trustedCertificates = trustedCertificates;
    return s;
}

}  // namespace tamrik
