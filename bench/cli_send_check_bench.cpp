// What the check at the moment of a send costs: before a till's new file is
// stored, its published and waiting files are read again (under the lock
// that keeps other writers out). Measured on 1,000 tills × 400 settings, one
// till after another, as the difference between connecting to each till and
// connecting plus reading its files; compare BM_Apply of cli_bench, the whole
// update of the same fleet. Over SQLite files and over the TDS test server.
#include "GeneratedDemoFleet.h"
#include "data/Configuration.h"
#include "data/TillLink.h"
#include "fleet/DemoFleet.h"
#include "testsupport/GeneratedFleet.h"
#include "testsupport/TdsTestServer.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int kTills = 1000;
constexpr int kSettings = 400;

struct CheckFleet {
    tamrik::bench::GeneratedDemoFleet generated;
    QString appFolder;
    std::vector<tamrik::TillRow> tills;
    tamrik::Configuration configuration;

    explicit CheckFleet(bool overTds) : generated(kTills, kSettings, overTds) {
        const tamrik::tools::Fleet& fleet = generated.fleet;
        const auto& server = generated.server;
        appFolder = generated.appFolder();
        configuration = tamrik::Configuration::load(appFolder + tamrik::Configuration::kFileName);
        for (const auto& t : fleet.tills) {
            if (t.tillCase != tamrik::tools::TillCase::Ordinary &&
                t.tillCase != tamrik::tools::TillCase::Utf8Bom)
                continue;
            tamrik::TillRow row;
            row.Ik_Ku_Id = t.kuId;
            row.Ik_Avdelingsnummer = t.avdelingsnummer;
            row.Ik_Kassenummer = t.kassenummer;
            row.Ikk_Server = t.server;
            row.Ikk_Database = t.database;
            if (overTds) {
                // As the catalogue names them: the server, and the file's name as the database.
                row.Ikk_Server = server->server();
                row.Ikk_Database = QString(t.database).remove(QStringLiteral(".db"));
                row.Ikk_Brukernavn = tamrik::testing::TdsTestServer::kUser;
                row.Ikk_Passord = tamrik::testing::TdsTestServer::kPassword;
            }
            row.Ikk_Provider = t.provider;
            tills.push_back(row);
        }
    }
};

CheckFleet& fleetOf(bool overTds) {
    static CheckFleet sqlite(false);
    if (!overTds) return sqlite;
    static CheckFleet tds(true);
    return tds;
}

void visitEveryTill(benchmark::State& state, bool overTds, bool read) {
    CheckFleet& fleet = fleetOf(overTds);
    tamrik::TillLink link(fleet.configuration, fleet.appFolder, {});
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const tamrik::TillRow& till : fleet.tills) {
            link.connectToTill(till);
            if (!read) continue;
            const tamrik::TillFiles files = link.readTillFiles();
            bytes += files.published ? files.published->bytes.size() : 0;
        }
    }
    state.counters["tills"] = double(fleet.tills.size());
    state.counters["MB read"] = double(bytes) / 1e6 / double(state.iterations());
}

void BM_ConnectToEachTill(benchmark::State& state) { visitEveryTill(state, false, false); }
void BM_ConnectAndReadTheTillsFilesAgain(benchmark::State& state) { visitEveryTill(state, false, true); }
void BM_ConnectToEachTillOverTds(benchmark::State& state) { visitEveryTill(state, true, false); }
void BM_ConnectAndReadTheTillsFilesAgainOverTds(benchmark::State& state) {
    visitEveryTill(state, true, true);
}

}  // namespace

BENCHMARK(BM_ConnectToEachTill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConnectAndReadTheTillsFilesAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConnectToEachTillOverTds)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConnectAndReadTheTillsFilesAgainOverTds)->Unit(benchmark::kMillisecond)->Iterations(2);
