#include "app/Startup.h"

#include "app/TamrikApplication.h"
#include "app/WindowMemory.h"
#include "data/ApplicationPath.h"

namespace tamrik {

TfrmMainSetup programSetup() {
    TfrmMainSetup setup;
    setup.programFileName = ProgramFileName();
    setup.applicationFolder = ApplicationFolder();
    setup.windowStateFile = WindowMemory::userFile();
    return setup;
}

int runMainWindow(const TfrmMainSetup& setup) {
    TfrmMain frmMain(setup);
    if (!frmMain.startedUp()) return 1;

    auto* app = qobject_cast<TamrikApplication*>(QCoreApplication::instance());
    if (app) app->setErrorSink([&frmMain](const QString& message) { frmMain.prompts().showError(message); });
    frmMain.show();
    const int exitCode = QApplication::exec();
    if (app) app->setErrorSink({});
    return exitCode;
}

}  // namespace tamrik
