#pragma once

#include <QString>
#include <QStringList>

namespace tamrik {

// The running program's full file name, as Qt finds it on each system
// (QCoreApplication::applicationFilePath); the application object must exist.
QString ProgramFileName();

// The folder that holds the configuration file, the scratch file and the
// local copies, always ending with "/". It is the program's own folder,
// unless a "deploy.ini" names an existing folder in key "folder" of section
// "deploy" (default "."). Worked out on the first call and kept for the rest
// of the run: later changes of deploy.ini or of the working directory have no
// effect.
QString ApplicationFolder();

// Where deploy.ini is looked for, in this order, each ending with "/": the
// program's own folder; the user's configuration folder
// (~/.config/tamrikpos-manager/ on Linux), so one person can work elsewhere;
// the system's (/etc/tamrikpos-manager/ where the package installs one; none
// on Windows). The first deploy.ini found decides.
QStringList deployFolders(const QString& programFolder);
QString userDeployFolder();
QString systemDeployFolder();  // empty where the system has none

// The rule behind ApplicationFolder(), for given folders to look in (the
// first is the program's own) and working directory (a relative "folder" is
// taken against it). A deploy.ini naming a folder that is not there, or a
// file, is refused with tamrik::Error.
QString resolveApplicationFolder(const QStringList& deployFolders, const QString& workingDirectory);

inline constexpr const char* kDeployFileName = "deploy.ini";

}  // namespace tamrik
