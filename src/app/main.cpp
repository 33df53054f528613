#include "app/Startup.h"
#include "app/TamrikApplication.h"

int main(int argc, char** argv) {
    tamrik::TamrikApplication app(argc, argv);
    return tamrik::runMainWindow(tamrik::programSetup());
}
