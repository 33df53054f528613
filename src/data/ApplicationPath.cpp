#include "data/ApplicationPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "data/ProfileReader.h"

namespace tamrik {

namespace {

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

QString ProgramFileName() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString resolveApplicationFolder(const QString& programFileName, const QString& workingDirectory) {
    const QString programFolder = programFileName.left(programFileName.lastIndexOf(QLatin1Char('/')) + 1);
    const QString deployFile = programFolder + QLatin1String(kDeployFileName);
    if (!QFileInfo(deployFile).isFile()) return programFolder;

    const QString folder = ProfileReader(deployFile).value(u"deploy", u"folder", QStringLiteral("."));
    if (folder.isEmpty()) return programFolder;  // an empty name names no folder
    const QString absolute = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(folder));
    if (!QFileInfo(absolute).isDir()) return programFolder;
    return withSeparator(absolute);
}

QString ApplicationFolder() {
    // Worked out once; a const local keeps it for the rest of the run.
    static const QString folder = resolveApplicationFolder(ProgramFileName(), QDir::currentPath());
    return folder;
}

}  // namespace tamrik
