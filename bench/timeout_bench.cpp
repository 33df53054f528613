// How long the tool waits for a till or the catalogue that does not answer,
// or answers late: the time-out of the settings (6 s for a till, 15 s for
// the catalogue) bounds the whole exchange, login, every statement and the
// lock included. Each case runs once; the time is wall-clock seconds until
// the exchange gave up (or ended).
//
//   silent port: a port that takes the connection and never says a word
//   silent after login: a server that logs in and then answers nothing
//   3 s late: a server that answers every request 3 s late
#include "data/Configuration.h"
#include "data/TdsTillFixture.h"
#include "data/TillLink.h"
#include "data/sql/Connection.h"
#include "data/sql/LoopbackListener.h"
#include "data/sql/Query.h"
#include "support/Error.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <functional>

namespace {

using tamrik::TillLink;
using tamrik::testing::TdsTillFolder;

constexpr int kTillTimeOut = 6;
constexpr int kCatalogueTimeOut = 15;

// Runs `exchange` once and reports the seconds until it ended.
void timeOnce(benchmark::State& state, const std::function<void()>& exchange) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool failed = false;
        try {
            exchange();
        } catch (const tamrik::Error&) {
            failed = true;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["gave_up"] = failed ? 1 : 0;
    }
}

void BM_TillSilentPort(benchmark::State& state) {
    tamrik::sql::testing::SilentListener listener;
    TdsTillFolder folder;
    folder.configuration.tillTimeoutSeconds = kTillTimeOut;
    tamrik::TillRow till = folder.till(QStringLiteral("ingen"));
    till.Ikk_Server = QStringLiteral("127.0.0.1,%1").arg(listener.port());
    timeOnce(state, [&] {
        TillLink link = folder.makeLink();
        link.connectToTill(till);
        link.fetchSettingsFile();
    });
}

// One exchange with the till whose database `knobs` name first, on the test
// server: connect, then `action`.
void timeTill(benchmark::State& state, const QString& knob, const QString& value,
              const std::function<void(TillLink&)>& action) {
    TdsTillFolder folder({knob, value});
    folder.configuration.tillTimeoutSeconds = kTillTimeOut;
    const QString database = value.section(QLatin1Char('='), 0, 0);
    timeOnce(state, [&] {
        TillLink link = folder.makeLink();
        link.connectToTill(folder.till(database));
        action(link);
    });
}

void BM_TillSilentAfterLogin(benchmark::State& state) {
    timeTill(state, QStringLiteral("--silent"), QStringLiteral("stille"),
             [](TillLink& link) { link.fetchSettingsFile(); });
}

void BM_CatalogueSilentAfterLogin(benchmark::State& state) {
    TdsTillFolder folder({QStringLiteral("--silent"), QStringLiteral("sentral")});
    tamrik::sql::ConnectionSettings settings = folder.sqlServer(QStringLiteral("sentral"));
    settings.timeoutSeconds = kCatalogueTimeOut;
    timeOnce(state, [&] {
        tamrik::sql::Connection central(settings);
        central.open();
        tamrik::sql::Query query(central, central.sqlText(tamrik::sql::Statement::TillsOffered));
        query.open();
    });
}

void BM_TillThreeSecondsLateFetch(benchmark::State& state) {
    timeTill(state, QStringLiteral("--delay"), QStringLiteral("sen=3000"),
             [](TillLink& link) { link.fetchTillFiles(); });
}

void BM_TillThreeSecondsLateUpdate(benchmark::State& state) {
    timeTill(state, QStringLiteral("--delay"), QStringLiteral("sen=3000"), [](TillLink& link) {
        link.storeSettingsFile({QStringLiteral("[General]"), QStringLiteral("A=1")}, false);
    });
}

}  // namespace

BENCHMARK(BM_TillSilentPort)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TillSilentAfterLogin)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CatalogueSilentAfterLogin)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TillThreeSecondsLateFetch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TillThreeSecondsLateUpdate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
