// veskar-sim: replays a trading day through the study library and the project's host, and
// leaves the log lines, alerts, outputs, the panel picture and the state files in a folder.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/day_chart.h"
#include "cli/day_report.h"
#include "cli/input_resolve.h"
#include "cli/player.h"
#include "cli/run_files.h"
#include "cli/scenario_error.h"
#include "cli/scenario_load.h"
#include "cli/summary.h"
#include "cli/utf8_text.h"
#include "host/host.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace korvel::veskar::sim;

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

struct RunArguments {
    std::string scenario;
    std::string out = "veskar-out";
    std::string library = VESKAR_DEFAULT_LIBRARY;
    std::string paint = "each";
    bool frames = false;
    bool quiet = false;
};

int fail(int code, const std::string& text) {
    writeErrorLine("veskar-sim: " + text);
    return code;
}

int run(const RunArguments& args) {
    Scenario scenario;
    try {
        scenario = loadScenario(args.scenario);
    } catch (const ScenarioError& e) {
        return fail(2, e.what());
    }

    Host host;
    std::string error;
    if (!host.loadLibrary(args.library, error)) {
        return fail(1, error.empty() ? "cannot load the study library " + args.library : error);
    }
    for (size_t i = 0; i < scenario.charts.size(); ++i) {
        host.addChart();
    }
    try {
        resolveScenario(scenario, host.chart(0));
    } catch (const ScenarioError& e) {
        return fail(2, e.what());
    }

    const std::filesystem::path outDir = pathFromUtf8(args.out);
    const std::filesystem::path dataFolder = outDir / "data";
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) {
        return fail(1, "cannot create " + utf8FromPath(dataFolder) + ": " + ec.message());
    }
    clearPreviousRun(outDir, dataFolder);
    host.dataFolder = utf8FromPath(std::filesystem::absolute(dataFolder, ec));
    if (ec) {
        host.dataFolder = utf8FromPath(dataFolder);
    }

    PlayOptions options;
    options.paintEach = args.paint == "each";
    options.frames = args.frames;
    options.quiet = args.quiet;
    options.progress = stderrIsTerminal();
    options.outDir = outDir;
    std::optional<DayReport> days;
    if (scenario.trades) {
        days.emplace(host.chart(0).studyName, scenario.trades->account);
        // One paint per point, after its second call: the day figures are read from the
        // painted panel, and the first call mostly ends at the settle gate.
        const bool frames = options.frames;
        options.paintEach = frames;
        options.afterCalls = [&host, &days, frames](Chart& chart) {
            if (!frames) {
                host.paint(chart);
            }
            days->observe(host, chart);
        };
    }

    try {
        RunFiles files(outDir);
        Player player(host, scenario, options, files);
        player.setUp();
        if (!player.play(error)) {
            files.close();
            return fail(1, error);
        }
        player.finish();
        if (!files.close()) {
            return fail(1, "could not write the files in " + args.out);
        }
        if (player.pictureSkipped()) {
            writeErrorLine(
                "veskar-sim: note: this build draws no pictures, panel.png skipped "
                "(draw.log holds the panel)");
        }
        if (!args.quiet) {
            std::cout << '\n';
        }
        int32_t dayPictures = 0;
        if (days) {
            if (!days->writeCsv(outDir / "days.csv")) {
                return fail(1, "could not write " + utf8FromPath(outDir / "days.csv"));
            }
            dayPictures = writeDayPictures(outDir, *days, *scenario.trades, host.chart(0));
            if (dayPictures == 0 && !days->days().empty()) {
                std::cerr << "veskar-sim: note: this build draws no pictures, the day pictures "
                             "were skipped (days.csv holds the figures)"
                          << std::endl;
            }
            if (days->missedDates()) {
                std::cerr << "veskar-sim: note: no Message Log line named the trade dates, so "
                             "days.csv is empty (leave \"Write to Message Log\" at Yes)"
                          << std::endl;
            }
        }
        printSummary(std::cout, player.summaries());
        if (days) {
            days->printSummary(std::cout, scenario.trades->timeZone, scenario.trades->zoneRule);
        }
        std::cout << "files: " << args.out << " (messages.log, alerts.log, outputs.csv, "
                  << (days ? "days.csv, " : "") << (player.pictureSkipped() ? "" : "panel.png, ")
                  << "draw.log, data/)";
        if (dayPictures > 0) {
            std::cout << ", " << dayPictures << " day pictures";
        }
        if (player.framesWritten() > 0) {
            std::cout << ", " << player.framesWritten() << " frames";
        }
        std::cout << std::endl;
    } catch (const std::exception& e) {
        return fail(1, e.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Replays a trading day through the Veskar study and shows what it would show."};
    // Options start with "-" on every system: "/" begins an absolute path, also on Windows.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    RunArguments args;
    CLI::App* runCommand = app.add_subcommand("run", "Play a scenario file");
    runCommand->add_option("SCENARIO", args.scenario, "Scenario file (JSON)")->required();
    runCommand->add_option("--out", args.out, "Output folder (default ./veskar-out)");
    runCommand->add_option("--library", args.library, "Study library to load")
        ->capture_default_str();
    runCommand->add_flag("--frames", args.frames, "Also write a numbered picture per new panel");
    runCommand
        ->add_option("--paint", args.paint,
                     "each: paint the called charts after every call; last: paint once at the end")
        ->check(CLI::IsMember({"each", "last"}));
    runCommand->add_flag("--quiet", args.quiet, "Print only the summary");
    // File names reach the program as UTF-8 on every system.
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return run(args);
}
