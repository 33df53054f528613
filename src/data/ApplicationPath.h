#pragma once

#include <QString>

namespace tamrik {

// The running program's full file name, as Qt finds it on each system
// (QCoreApplication::applicationFilePath); the application object must exist.
QString ProgramFileName();

// The folder that holds the configuration file, the scratch file and the
// local copies, always ending with "/". It is the program's own folder,
// unless a "deploy.ini" there names an existing folder in key "folder" of
// section "deploy" (default "."). Worked out on the first call and kept for
// the rest of the run: later changes of deploy.ini or of the working
// directory have no effect.
QString ApplicationFolder();

// The rule behind ApplicationFolder(), for a given program file and working
// directory (a relative "folder" is taken against `workingDirectory`).
QString resolveApplicationFolder(const QString& programFileName, const QString& workingDirectory);

inline constexpr const char* kDeployFileName = "deploy.ini";

}  // namespace tamrik
