#include "app/Startup.h"
#include "app/TamrikApplication.h"

#include "app/TfrmMain.h"
#include "support/Error.h"

#include <QMessageBox>

int main(int argc, char** argv) {
    tamrik::TamrikApplication app(argc, argv);
    tamrik::TfrmMainSetup setup;
    try {
        setup = tamrik::programSetup();
    } catch (const tamrik::Error& e) {
        // deploy.ini names no folder to work in: nothing to open the window on.
        QMessageBox::critical(nullptr, QLatin1String(tamrik::TfrmMain::kCaption), e.message());
        return 1;
    }
    return tamrik::runMainWindow(setup);
}
