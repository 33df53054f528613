#include "data/ApplicationPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "data/ProfileReader.h"
#include "support/Error.h"

namespace tamrik {

namespace {

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

QString ProgramFileName() {
    // Qt finds the program on every system; it needs the application object.
    if (!QCoreApplication::instance())
        throw Error(QStringLiteral("Programfilen kan ikke finnes før programmet har startet"));
    return QCoreApplication::applicationFilePath();
}

QString resolveApplicationFolder(const QString& programFileName, const QString& workingDirectory) {
    const QString programFolder = programFileName.left(programFileName.lastIndexOf(QLatin1Char('/')) + 1);
    const QString deployFile = programFolder + QLatin1String(kDeployFileName);
    if (!QFileInfo(deployFile).isFile()) return programFolder;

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
    static const QString folder = resolveApplicationFolder(ProgramFileName(), QDir::currentPath());
    return folder;
}

}  // namespace tamrik
