#include "data/ApplicationPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "data/ProfileReader.h"
#include "support/Error.h"

namespace tamrik {

namespace {

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The package's name: the folder it keeps its configuration in.
constexpr const char* kPackageFolderName = "tamrikpos-manager";

}  // namespace

QString ProgramFileName() {
    // Qt finds the program on every system; it needs the application object.
    if (!QCoreApplication::instance())
        throw Error(QStringLiteral("Programfilen kan ikke finnes før programmet har startet"));
    return QCoreApplication::applicationFilePath();
}

QString userDeployFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : withSeparator(base) + QLatin1String(kPackageFolderName) + u'/';
}

QString systemDeployFolder() {
#ifdef TAMRIK_SYSTEM_CONFIG_DIR
    return withSeparator(QStringLiteral(TAMRIK_SYSTEM_CONFIG_DIR));
#else
    return {};
#endif
}

QStringList deployFolders(const QString& programFolder) {
    QStringList folders{withSeparator(programFolder)};
    for (const QString& folder : {userDeployFolder(), systemDeployFolder()})
        if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
    return folders;
}

QString resolveApplicationFolder(const QStringList& deployFolders, const QString& workingDirectory) {
    const QString programFolder = deployFolders.value(0);
    QString deployFile;
    for (const QString& folder : deployFolders) {
        if (QFileInfo(folder + QLatin1String(kDeployFileName)).isFile()) {
            deployFile = folder + QLatin1String(kDeployFileName);
            break;
        }
    }
    if (deployFile.isEmpty()) return programFolder;

    const QString folder = ProfileReader(deployFile).value(u"deploy", u"folder", QStringLiteral("."));
    if (folder.isEmpty()) return programFolder;  // an empty name names no folder
    const QString absolute = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(folder));
    // A folder that is not there is refused: falling back to the program's
    // folder would run on a configuration nobody named.
    const QFileInfo target(absolute);
    if (!target.exists())
        throw Error(QStringLiteral("%1 peker på mappen %2, som ikke finnes").arg(deployFile, absolute));
    if (!target.isDir())
        throw Error(QStringLiteral("%1 peker på %2, som ikke er en mappe").arg(deployFile, absolute));
    return withSeparator(absolute);
}

QString ApplicationFolder() {
    // Worked out once; a const local keeps it for the rest of the run.
    static const QString folder = [] {
        const QString program = ProgramFileName();
        return resolveApplicationFolder(deployFolders(program.left(program.lastIndexOf(u'/') + 1)),
                                        QDir::currentPath());
    }();
    return folder;
}

}  // namespace tamrik
