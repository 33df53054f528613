// Reading settings files, side by side with inih: the same 1,000 files
// (about 8 MiB of bytes as they travel in BinaryObject) read by our whole
// path from bytes to table rows, and by inih parsing into nothing.
//
//   build/bench/reader_bench --benchmark_filter=SideBySide
//
// prints inih's time over ours as "ratio_packed" for the path the fetch
// takes, the lines decoded into one block (decodePacked) and read from it in
// place (1 would mean we are as fast as a reader that keeps nothing), and as
// "ratio" for the lines decoded into a list of strings first. The two halves
// alone, for a profiler:
//   --benchmark_filter=BM_ProductReader / BM_InihReader
// and our decoding alone, straight from the bytes and through the codec:
//   --benchmark_filter=Decode
#include "data/SettingsFileBytes.h"
#include "testsupport/GeneratedFleet.h"
#include "workbench/SettingsWorkbench.h"

#include <benchmark/benchmark.h>
#include <ini.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>

using namespace tamrik;
using namespace tamrik::testing;

namespace {

constexpr int kTills = 1000;
constexpr int kSettingsPerTill = 265;  // about 8 KiB a file
const QString kCodePage = QStringLiteral("windows-1252");

struct FleetFiles {
    std::vector<GeneratedTill> tills;
    std::vector<QByteArray> bytes;  // each till's file as stored
    qint64 totalBytes = 0;
};

// Most tills store their file in the code page; one in ten with a UTF-8
// byte-order mark, as the demo fleet has both.
const FleetFiles& fleetFiles() {
    static const FleetFiles files = [] {
        FleetFiles f;
        f.tills = generateFleet(kTills, kSettingsPerTill);
        for (size_t i = 0; i < f.tills.size(); ++i) {
            const QString codePage = i % 10 == 9 ? QStringLiteral("UTF-8") : kCodePage;
            f.bytes.push_back(SettingsFileBytes::encode(f.tills[i].lines, codePage));
            f.totalBytes += f.bytes.back().size();
        }
        return f;
    }();
    return files;
}

std::unique_ptr<SettingsWorkbench> workbenchWithTills() {
    auto wb = std::make_unique<SettingsWorkbench>();
    wb->memKasse().empty();  // opens it
    for (const GeneratedTill& g : fleetFiles().tills) (void)wb->memKasse().append(g.till);
    return wb;
}

// Each till's bytes decoded into a list of lines, parsed, the rows appended.
int readWithProduct(SettingsWorkbench& wb) {
    const FleetFiles& f = fleetFiles();
    int rows = 0;
    for (size_t i = 0; i < f.tills.size(); ++i) {
        const TillRow& till = f.tills[i].till;
        rows += wb.LoadSettingsRows(till.Ik_Avdelingsnummer, till.Ik_Kassenummer,
                                    SettingsFileBytes::decode(f.bytes[i], kCodePage));
    }
    return rows;
}

// What a fetch does: the same, the lines decoded into one block and read
// from it in place.
int readPackedWithProduct(SettingsWorkbench& wb) {
    const FleetFiles& f = fleetFiles();
    int rows = 0;
    for (size_t i = 0; i < f.tills.size(); ++i) {
        const TillRow& till = f.tills[i].till;
        rows += wb.LoadSettingsRows(till.Ik_Avdelingsnummer, till.Ik_Kassenummer,
                                    SettingsFileBytes::decodePacked(f.bytes[i], kCodePage).lines);
    }
    return rows;
}

int noStorage(void*, const char*, const char*, const char*) { return 1; }

void readWithInih() {
    for (const QByteArray& bytes : fleetFiles().bytes) {
        // QByteArray's data is NUL-terminated, as ini_parse_string wants.
        const int result = ini_parse_string(bytes.constData(), noStorage, nullptr);
        benchmark::DoNotOptimize(result);
    }
}

// The calling thread's CPU time in seconds: on a machine shared with other
// work, wall-clock time measures the neighbours as much as the reader.
double threadSeconds() {
#ifdef Q_OS_UNIX
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#else
    // No thread CPU clock in the standard library: the wall clock stands in.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

// Both readers in one run, alternating, each timed on its best pass (CPU
// time of this thread): the fastest pass is the one least disturbed.
void BM_ReaderSideBySide(benchmark::State& state) {
    double bestProduct = std::numeric_limits<double>::max();
    double bestPacked = std::numeric_limits<double>::max();
    double bestInih = std::numeric_limits<double>::max();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto wb = workbenchWithTills();
        auto packedWb = workbenchWithTills();
        state.ResumeTiming();

        const double inihStart = threadSeconds();
        readWithInih();
        const double productStart = threadSeconds();
        rows = readWithProduct(*wb);
        const double packedStart = threadSeconds();
        benchmark::DoNotOptimize(readPackedWithProduct(*packedWb));
        const double end = threadSeconds();

        bestInih = std::min(bestInih, productStart - inihStart);
        bestProduct = std::min(bestProduct, packedStart - productStart);
        bestPacked = std::min(bestPacked, end - packedStart);
        state.PauseTiming();
        wb.reset();
        packedWb.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["MiB"] = double(fleetFiles().totalBytes) / (1 << 20);
    state.counters["product_ms"] = bestProduct * 1000;
    state.counters["inih_ms"] = bestInih * 1000;
    state.counters["ratio"] = bestInih / bestProduct;
    state.counters["packed_ms"] = bestPacked * 1000;
    state.counters["ratio_packed"] = bestInih / bestPacked;
}
BENCHMARK(BM_ReaderSideBySide)->Unit(benchmark::kMillisecond)->Iterations(15);

// One reading of the whole fleet per iteration, each into a fresh table.
void timeReader(benchmark::State& state, int (*read)(SettingsWorkbench&)) {
    for (auto _ : state) {
        state.PauseTiming();
        auto wb = workbenchWithTills();
        state.ResumeTiming();
        benchmark::DoNotOptimize(read(*wb));
        state.PauseTiming();
        wb.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fleetFiles().totalBytes);
}

void BM_ProductReader(benchmark::State& state) { timeReader(state, &readWithProduct); }
BENCHMARK(BM_ProductReader)->Unit(benchmark::kMillisecond);

void BM_ProductReaderPacked(benchmark::State& state) { timeReader(state, &readPackedWithProduct); }
BENCHMARK(BM_ProductReaderPacked)->Unit(benchmark::kMillisecond);

void BM_ProductDecode(benchmark::State& state) {
    for (auto _ : state)
        for (const QByteArray& bytes : fleetFiles().bytes)
            benchmark::DoNotOptimize(SettingsFileBytes::decode(bytes, kCodePage));
    state.SetBytesProcessed(state.iterations() * fleetFiles().totalBytes);
}
BENCHMARK(BM_ProductDecode)->Unit(benchmark::kMillisecond);

void BM_CodecDecode(benchmark::State& state) {
    for (auto _ : state)
        for (const QByteArray& bytes : fleetFiles().bytes)
            benchmark::DoNotOptimize(SettingsFileBytes::decodeCheckedByCodec(bytes, kCodePage));
    state.SetBytesProcessed(state.iterations() * fleetFiles().totalBytes);
}
BENCHMARK(BM_CodecDecode)->Unit(benchmark::kMillisecond);

void BM_InihReader(benchmark::State& state) {
    for (auto _ : state) readWithInih();
    state.SetBytesProcessed(state.iterations() * fleetFiles().totalBytes);
}
BENCHMARK(BM_InihReader)->Unit(benchmark::kMillisecond);

}  // namespace
