#pragma once

// A demo fleet whose tills hold generated settings files, built in a
// temporary folder for the command-line benchmarks; served by the TDS test
// server (one login per till, as against a till's SQL Server) when asked.
#include "fleet/DemoFleet.h"
#include "testsupport/GeneratedFleet.h"
#include "testsupport/TdsTestServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace tamrik::bench {

struct GeneratedDemoFleet {
    QTemporaryDir dir;
    std::unique_ptr<testing::TdsTestServer> server;
    tools::Fleet fleet;

    GeneratedDemoFleet(int tills, int settings, bool overTds) {
        const auto generated = testing::generateFleet(tills, settings);
        tools::FleetOptions options;
        options.tills = tills;
        options.settingsFile = [&](int index) { return generated[size_t(index) % generated.size()].lines; };
        if (overTds) {
            QDir(dir.path()).mkpath("fleet");
            server = std::make_unique<testing::TdsTestServer>(dir.filePath("fleet"));
            options.sqlServer = tools::SqlServerLogin{server->server(), testing::TdsTestServer::kUser,
                                                      testing::TdsTestServer::kPassword,
                                                      testing::TdsTestServer::testAuthority()};
        }
        fleet = tools::buildDemoFleet(dir.filePath("fleet"), options);
    }

    QString appFolder() const { return fleet.folder + "/"; }
};

}  // namespace tamrik::bench
