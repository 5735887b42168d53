// One chart of the study in a process of its own, saving the state file over and over, so that
// tests can kill it at any moment or run several side by side on one account.
//
// veskar-state-driver --library PATH --data FOLDER --account NAME --balance B [--step S]
//                     [--rises N] [--drop BALANCE] [--wait-for FILE]
//                     [--turns FILE --then B1,B2,...] [--clock-offset MINUTES]
//
// The cash balance starts at B and rises by S at every evaluation; the host clock moves 6 s
// per evaluation, so every evaluation saves. --rises 0 (the default) keeps rising until the
// process is killed. After N rises, --drop sets the balance to BALANCE for one evaluation
// (raising alert levels). With --wait-for the driver then prints "ready", waits until FILE
// exists, evaluates once more a cent lower (one more save) and makes the last call.
// With --turns, before that, the driver prints "ready" and takes turns with another process: it
// waits until FILE-k exists, evaluates at balance Bk and prints "turn k" (k from 1).
// It prints every Message Log line as "log <evaluation> <text>" and every alert as
// "alert <evaluation> <text>"; it writes no file. --clock-offset runs its clock that many minutes
// from the others' (a machine whose clock is off).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/host/host.h"

namespace {

using korvel::veskar::sim::Chart;
using korvel::veskar::sim::Host;

// 2024-01-02 12:00:00 UTC: every evaluation of a run stays on one trade day.
constexpr int64_t kStartUnix = 1704196800;
constexpr int64_t kSecondsPerEvaluation = 6;

struct Options {
    std::string library;
    std::string data;
    std::string account = "TR-55021";
    double balance = 50000;
    double step = 1;
    long rises = 0;
    bool hasDrop = false;
    double drop = 0;
    std::string waitFor;
    std::string turns;
    std::vector<double> then;
    long clockOffsetMinutes = 0;
};

std::vector<double> balanceList(const char* text) {
    std::vector<double> balances;
    for (char* end = nullptr; *text != '\0'; text = *end == ',' ? end + 1 : end) {
        balances.push_back(std::strtod(text, &end));
        if (end == text) {
            break;
        }
    }
    return balances;
}

void waitForFile(const std::string& path) {
    while (!std::filesystem::exists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--library") {
            o.library = value;
        } else if (name == "--data") {
            o.data = value;
        } else if (name == "--account") {
            o.account = value;
        } else if (name == "--balance") {
            o.balance = std::strtod(value, nullptr);
        } else if (name == "--step") {
            o.step = std::strtod(value, nullptr);
        } else if (name == "--rises") {
            o.rises = std::strtol(value, nullptr, 10);
        } else if (name == "--drop") {
            o.hasDrop = true;
            o.drop = std::strtod(value, nullptr);
        } else if (name == "--wait-for") {
            o.waitFor = value;
        } else if (name == "--turns") {
            o.turns = value;
        } else if (name == "--then") {
            o.then = balanceList(value);
        } else if (name == "--clock-offset") {
            o.clockOffsetMinutes = std::strtol(value, nullptr, 10);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !o.library.empty() && !o.data.empty();
}

class Driver {
  public:
    Driver(Host& host, Chart& chart, const std::string& account)
        : host_(host), chart_(chart), account_(account) {}

    // Two calls with one balance: the first settles, the second evaluates (and saves).
    void evaluateAt(double balance) {
        host_.accounts[account_].cashBalance = balance;
        host_.call(chart_);
        host_.call(chart_);
        host_.now += kSecondsPerEvaluation * 1'000'000;
        ++evaluations_;
        flushLog();
    }

    void finish() {
        host_.lastCall(chart_);
        flushLog();
    }

  private:
    void flushLog() {
        const auto& log = host_.messageLog();
        for (; printed_ < log.size(); ++printed_) {
            std::printf("log %ld %s\n", evaluations_, log[printed_].text.c_str());
        }
        const auto& alerts = host_.alerts();
        for (; alerted_ < alerts.size(); ++alerted_) {
            std::printf("alert %ld %s\n", evaluations_, alerts[alerted_].text.c_str());
        }
        std::fflush(stdout);
    }

    Host& host_;
    Chart& chart_;
    std::string account_;
    long evaluations_ = 0;
    size_t printed_ = 0;
    size_t alerted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s --library PATH --data FOLDER [--account NAME] [--balance B] "
                     "[--step S] [--rises N] [--drop BALANCE] [--wait-for FILE] "
                     "[--turns FILE --then B1,B2,...] [--clock-offset MINUTES]\n",
                     argv[0]);
        return 2;
    }
    Host host;
    std::string error;
    if (!host.loadLibrary(o.library, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    host.dataFolder = o.data;
    host.now = korvel::veskar::hostDateTimeFromUnix(korvel::veskar::UnixSeconds{kStartUnix});
    host.accounts[o.account] = korvel::veskar::sim::AccountInfo{o.balance, 0, false, {}};
    Chart& chart = host.addChart();
    chart.tradeAccount = o.account;
    chart.clockOffset = static_cast<int64_t>(o.clockOffsetMinutes) * 60 * 1'000'000;

    Driver driver(host, chart, o.account);
    for (long i = 0; o.rises == 0 || i < o.rises; ++i) {
        driver.evaluateAt(o.balance + static_cast<double>(i) * o.step);
    }
    double last = o.balance + static_cast<double>(o.rises - 1) * o.step;
    if (o.hasDrop) {
        last = o.drop;
        driver.evaluateAt(last);
    }
    if (!o.turns.empty()) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    for (size_t k = 0; !o.turns.empty() && k < o.then.size(); ++k) {
        waitForFile(o.turns + "-" + std::to_string(k + 1));
        last = o.then[k];
        driver.evaluateAt(last);
        std::printf("turn %zu\n", k + 1);
        std::fflush(stdout);
    }
    if (!o.waitFor.empty()) {
        std::printf("ready\n");
        std::fflush(stdout);
        waitForFile(o.waitFor);
        driver.evaluateAt(last - 0.01);
    }
    driver.finish();
    return 0;
}
