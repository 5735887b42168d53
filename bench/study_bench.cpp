// Benchmarks of the study call against the bare study, through the project's host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>

#include <unistd.h>

#include "alloc_counter.h"
#include "bare_study.h"
#include "bench_rig.h"
#include "host/call_cycle.h"
#include "host/instance_state.h"
#include "play/player.h"
#include "play/run_files.h"
#include "scenario/scenario_load.h"
#include "scenario/scenario_resolve.h"
#include "settings/persistent_slots.h"

namespace {

using namespace korvel::veskar;
using namespace korvel::veskar::bench;
namespace fs = std::filesystem;

// The library may enter a benchmark function several times while it looks for an iteration count,
// and the warm-up is repeated on each entry.
constexpr int kWarmUpCalls = 2000;

// Nanoseconds per call of each benchmark's last run, for the ratios and the summary.
std::map<std::string, double> nsPerCall;
// Filled by measure alone; the replays have no entry here, which the summary prints as a dash.
std::map<std::string, double> studyAllocsPerCall;
std::map<std::string, double> totalAllocsPerCall;

// Clears what an earlier run may have left, so that a benchmark does not begin with old state
// files. A failed removal is ignored, a failed creation throws.
fs::path scratchFolder(const fs::path& parent, const std::string& name) {
    const fs::path folder = parent / ("veskar-bench-" + std::to_string(getpid()) + "-" + name);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

void removeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Times the loop, counts allocations after the warm-up, and records the ratio to the bare
// study's figure of the same kind of driving.
void measure(benchmark::State& state, const std::string& name, const std::string& bareName,
             const std::function<void()>& one) {
    for (int i = 0; i < kWarmUpCalls; ++i) {
        one();
    }
    const AllocationCounts before = allocationCounts();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        one();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const AllocationCounts after = allocationCounts();
    const auto n = static_cast<double>(state.iterations());
    const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / n;
    nsPerCall[name] = ns;
    // An average, so it can be a fraction: 500 allocations over 2000 calls give 0.25.
    studyAllocsPerCall[name] = static_cast<double>(after.study - before.study) / n;
    totalAllocsPerCall[name] = static_cast<double>(after.total - before.total) / n;
    state.counters["allocs/call"] = studyAllocsPerCall[name];
    state.counters["host+study allocs/call"] = totalAllocsPerCall[name];
    // With the bare benchmark filtered out there is nothing to divide by and the counter is left
    // off. 3000 ns against a bare 1500 ns gives 2.
    if (name != bareName && nsPerCall.count(bareName) != 0) {
        state.counters["x_bare"] = ns / nsPerCall[bareName];
    }
}

// The inner block ends the rig, and with it the host's last call, before the folder is removed.
// The other rig benchmarks keep the same order.
void BM_Bare(benchmark::State& state) {
    const fs::path folder = scratchFolder("/dev/shm", "bare");
    {
        Rig rig(StudyKind::Bare, folder);
        measure(state, "bare", "bare", [&] { rig.call(); });
    }
    removeFolder(folder);
}

// Shows the part of the study's cost that comes before its evaluation, as the readings change on
// every call.
void BM_GatedCall(benchmark::State& state) {
    const fs::path folder = scratchFolder("/dev/shm", "gated");
    {
        Rig rig(StudyKind::Veskar, folder);
        measure(state, "gated", "bare", [&] { rig.gatedCall(); });
    }
    removeFolder(folder);
}

void BM_SteadyEvaluatedCall(benchmark::State& state) {
    const fs::path folder = scratchFolder("/dev/shm", "steady");
    {
        Rig rig(StudyKind::Veskar, folder);
        measure(state, "steady", "bare", [&] { rig.steadyCall(); });
    }
    removeFolder(folder);
}

void BM_SteadyWatchingTenAccounts(benchmark::State& state) {
    const fs::path folder = scratchFolder("/dev/shm", "steady-10");
    {
        Rig rig(StudyKind::Veskar, folder, 10);
        measure(state, "steady-10", "bare", [&] { rig.steadyCall(); });
    }
    removeFolder(folder);
}

// A baseline of its own, because Host::call adds preparation and output bookkeeping to both sides;
// a ratio to the direct bare call would charge that to the study.
void BM_BareHostCall(benchmark::State& state) {
    const fs::path folder = scratchFolder("/dev/shm", "bare-host");
    {
        Rig rig(StudyKind::Bare, folder);
        measure(state, "bare via Host::call", "bare via Host::call", [&] { rig.hostCall(); });
    }
    removeFolder(folder);
}

void BM_SteadyHostCall(benchmark::State& state) {
    const fs::path folder = scratchFolder("/dev/shm", "steady-host");
    {
        Rig rig(StudyKind::Veskar, folder);
        measure(state, "steady via Host::call", "bare via Host::call", [&] { rig.hostCall(); });
    }
    removeFolder(folder);
}

// Makes the same saving calls on whichever file system parent lies on, which is what sets its two
// users apart.
void savingBenchmark(benchmark::State& state, const fs::path& parent, const std::string& name) {
    const fs::path folder = scratchFolder(parent, name);
    {
        Rig rig(StudyKind::Veskar, folder);
        // The state exists by now because the rig's constructor has already made two calls. The
        // pointer belongs to the live rig, hence the check inside the block.
        const auto* st =
            static_cast<const InstanceState*>(rig.chart->persistentPointer(kStatePointerSlot));
        measure(state, name, "bare", [&] { rig.savingCall(); });
        // Every measured call must have written the file.
        if (st->dirty) {
            state.SkipWithError("a saving call left the stored values unsaved");
        }
    }
    removeFolder(folder);
}

// /dev/shm lives in memory, so beside the disk figure this shows what a save costs without the
// device.
void BM_SavingCallTmpfs(benchmark::State& state) {
    savingBenchmark(state, "/dev/shm", "save tmpfs");
}

void BM_SavingCallDisk(benchmark::State& state) {
    fs::create_directories(VESKAR_BENCH_DISK_DIR);
    savingBenchmark(state, VESKAR_BENCH_DISK_DIR, "save disk");
}

void BM_PaintCountingCanvas(benchmark::State& state) {
    const PanelModel panel = twoRowPanelWithThreeNotes();
    const PanelStyle style = darkPanelStyle();
    CountingCanvas canvas(style.textSize);
    measure(state, "paint", "bare", [&] { paintOnce(canvas, panel, style); });
    // The canvas also counted the warm-up paints, so they belong in the divisor: 400000 operations
    // over 8000 iterations and 2000 warm-up calls are 40 per paint.
    state.counters["canvas ops/paint"] = static_cast<double>(canvas.operations) /
                                         static_cast<double>(state.iterations() + kWarmUpCalls);
    benchmark::DoNotOptimize(canvas.checksum);
}

// --- replay ---------------------------------------------------------------

void veskarStudy(StudyInterface* sc) {
    // No hooks here, unlike the rig's entry, so the replay timing carries no hook calls.
    runStudy(*sc);
}

const char* replayName() {
    return "replay";
}

int32_t replayVersion() {
    return VESKAR_INTERFACE_VERSION;
}

// Tied to the 0.864 s step in the scenario: 100000 times 0.864 is 86400 s, one day. Another count
// needs another step to still cover a day.
constexpr int32_t kReplayCalls = 100000;

// A day of calls from one CSV step: 0.864 s apart, same readings throughout (one session
// reset falls inside it), no pictures.
fs::path writeReplayScenario(const fs::path& folder) {
    // Both streams are flushed and closed when the function returns, before the caller loads the
    // scenario.
    std::ofstream csv(folder / "day.csv", std::ios::binary);
    csv << "at,advance,calls,price,cashBalance,openProfitLoss,quantity,positionOpenProfitLoss\n"
        << "2024-01-02T15:00:00Z,0.864," << kReplayCalls << ",4780,50000,-400,2,-400\n";
    std::ofstream json(folder / "day.json", std::ios::binary);
    json << R"json({
  "inputs": {
    "Account size (0 = current balance)": 50000,
    "Daily loss limit (0 = off)": 1000,
    "Rule preset": "Trailing end-of-day, stops at start",
    "Drawdown amount": 2000,
    "Session reset time": {"time": "17:00:00", "zone": 6}
  },
  "charts": [{"tradeAccount": "TR-55021", "priceIncrement": 0.25, "incrementValue": 12.5,
              "area": [0, 0, 640, 360], "price": 4780}],
  "accounts": {"TR-55021": {"cashBalance": 50000, "openProfitLoss": -400,
                            "label": "Evaluation 50K"}},
  "steps": [{"csv": "day.csv"}]
})json";
    return folder / "day.json";
}

// Times whole replays rather than single calls. Loading, set-up and the last calls stay outside
// the clock; only the time of play is handed to the library.
void replayBenchmark(benchmark::State& state, StudyKind kind, const std::string& name) {
    using namespace korvel::veskar::sim;
    const fs::path folder = scratchFolder(fs::temp_directory_path(), name);
    const fs::path scenarioPath = writeReplayScenario(folder);
    double seconds = 0;
    for (auto _ : state) {
        Scenario scenario = loadScenario(scenarioPath.string());
        // Each iteration gets a new host and an emptied output folder, so no study state or saved
        // file carries over from the one before.
        Host host;
        host.setLibrary(StudyLibrary::fromFunctions(
            replayName, replayVersion, kind == StudyKind::Veskar ? veskarStudy : bareStudy));
        host.addChart();
        resolveScenario(scenario, host.chart(0));
        const fs::path out = folder / "out";
        fs::remove_all(out);
        fs::create_directories(out / "data");
        host.dataFolder = (out / "data").string();
        PlayOptions options;
        options.paint = PaintMode::Last;
        options.quiet = true;
        OutputFolder outFolder(out);
        RunFiles files(outFolder);
        Player player(host, scenario, options, outFolder, files);
        player.setUp();
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool played = player.play(error);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!played) {
            state.SkipWithError(error.c_str());
            break;
        }
        const double s = std::chrono::duration<double>(elapsed).count();
        state.SetIterationTime(s);
        seconds = s;
        files.close();
        // The last call is the study's chance to release its state, so it has to come before host
        // goes out of scope.
        for (int32_t i = 0; i < host.chartCount(); ++i) {
            host.lastCall(host.chart(i));
        }
    }
    // Taken from the last iteration alone, while the library averages over its iterations. 0.5 s
    // gives 200000 calls/s, which is 5000 ns per call.
    const double callsPerSecond = kReplayCalls / seconds;
    nsPerCall[name] = 1e9 / callsPerSecond;
    state.counters["calls/s"] = callsPerSecond;
    if (name != "replay bare" && nsPerCall.count("replay bare") != 0) {
        state.counters["x_bare"] = nsPerCall[name] / nsPerCall["replay bare"];
    }
    removeFolder(folder);
}

void BM_ReplayBare(benchmark::State& state) {
    replayBenchmark(state, StudyKind::Bare, "replay bare");
}

void BM_ReplayDay(benchmark::State& state) {
    replayBenchmark(state, StudyKind::Veskar, "replay");
}

}  // namespace

// Bare figures first: the ratios of the later benchmarks refer to them.
BENCHMARK(BM_Bare);
BENCHMARK(BM_GatedCall);
BENCHMARK(BM_SteadyEvaluatedCall);
BENCHMARK(BM_SteadyWatchingTenAccounts);
BENCHMARK(BM_BareHostCall);
BENCHMARK(BM_SteadyHostCall);
BENCHMARK(BM_SavingCallTmpfs);
BENCHMARK(BM_SavingCallDisk);
BENCHMARK(BM_PaintCountingCanvas);
// Manual time makes the library report the seconds set in the loop, and the fixed count keeps it
// from adding further replays to fill its minimum time.
BENCHMARK(BM_ReplayBare)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayDay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the benchmarks run, as only calls made with the hooks in place can enter
    // the study's share.
    countStudyAllocations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-24s %12s %10s %14s %20s\n", "summary", "ns/call", "x bare", "allocs/call",
                "host+study allocs");
    // Stays 0 when a filter left the bare benchmark out; the ratios to it then print as 0.00.
    const double bare = nsPerCall.count("bare") != 0 ? nsPerCall["bare"] : 0;
    // The map gives the rows in order of name, not of running. The count checks come before
    // operator[] because a missing key would add a row to the map being walked.
    for (const auto& [name, ns] : nsPerCall) {
        double ratio = 0;
        // The name chooses the baseline: a replay prefix, Host::call anywhere in it, or else the
        // direct bare call. A renamed benchmark must keep its marker.
        if (name.rfind("replay", 0) == 0) {
            ratio = nsPerCall.count("replay bare") != 0 ? ns / nsPerCall["replay bare"] : 0;
        } else if (name.find("Host::call") != std::string::npos) {
            ratio = nsPerCall.count("bare via Host::call") != 0
                        ? ns / nsPerCall["bare via Host::call"]
                        : 0;
        } else {
            ratio = bare > 0 ? ns / bare : 0;
        }
        if (studyAllocsPerCall.count(name) == 0) {
            std::printf("%-24s %12.1f %10.2f %14s %20s\n", name.c_str(), ns, ratio, "-", "-");
            continue;
        }
        std::printf("%-24s %12.1f %10.2f %14.2f %20.2f\n", name.c_str(), ns, ratio,
                    studyAllocsPerCall[name], totalAllocsPerCall[name]);
    }
    if (nsPerCall.count("replay") != 0) {
        std::printf("replay: %.0f calls/s (in-process Player, outputs.csv written)\n",
                    1e9 / nsPerCall["replay"]);
    }
    return 0;
}
