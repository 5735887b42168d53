// veskar-sim: replays a trading day through the study library and the project's host, and
// leaves the log lines, alerts, outputs, the panel picture and the state files in a folder.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/day_chart.h"
#include "cli/day_report.h"
#include "cli/input_resolve.h"
#include "cli/output_files.h"
#include "cli/output_folder.h"
#include "cli/player.h"
#include "cli/run_files.h"
#include "cli/scenario_error.h"
#include "cli/scenario_load.h"
#include "cli/study_lists.h"
#include "cli/summary.h"
#include "cli/trades_scenario.h"
#include "cli/utf8_text.h"
#include "host/host.h"
#include "host/library_file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace korvel::veskar::sim;
namespace fs = std::filesystem;

constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  done\n"
    "  1  the run failed: the study library could not be loaded, or a file could not be "
    "written\n"
    "  2  usage or scenario error: a bad option or command, a scenario or CSV table that is "
    "wrong,\n"
    "     or an output folder holding files veskar-sim did not write";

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
    std::string data;
    std::string library = fileNextToProgram(VESKAR_DEFAULT_LIBRARY);
    std::string paint = "chart";
    bool frames = false;
    bool quiet = false;
};

int fail(int code, const std::string& text) {
    std::cout.flush();
    writeErrorLine("veskar-sim: " + text);
    return code;
}

constexpr const char* kStateFolder = "KorvelVeskar";

// Loads the library --library names, always as a file (libraryFileOf); false with the reason.
bool loadStudy(Host& host, const std::string& library, std::string& error) {
    if (host.loadLibrary(libraryFileOf(library), error)) {
        return true;
    }
    if (error.empty()) {
        error = "cannot load the study library " + library;
    }
    return false;
}

constexpr const char* kLibraryHelp =
    "Study library to load: a path, a bare name being the file in the current folder";

// A file of the output folder that this run would replace or remove and that no earlier run of
// the simulator wrote; empty when there is none. The state files are the run's own only in its
// own data folder.
std::string foreignFile(const OutputFolder& folder, bool defaultData) {
    std::error_code ec;
    for (const OutputFile& file : kOutputFiles) {
        const std::string inside(folderOf(file));
        if (!inside.empty() && !defaultData) {
            continue;
        }
        if (!isNumbered(file)) {
            const std::string name(file.name);
            if (fs::exists(fs::symlink_status(folder.dir() / pathFromUtf8(name), ec)) &&
                !folder.writtenBefore(pathFromUtf8(name))) {
                return name;
            }
            continue;
        }
        for (const auto& entry : fs::directory_iterator(folder.dir() / pathFromUtf8(inside), ec)) {
            const std::string name = utf8FromPath(entry.path().filename());
            const std::string relative = inside.empty() ? name : inside + "/" + name;
            if (mayBeOneOf(file, relative) && !folder.writtenBefore(pathFromUtf8(relative))) {
                return relative;
            }
        }
    }
    return "";
}

// The note on a line of the earlier record that was not followed.
const char* whyLeft(RecordLineLeft::Reason reason) {
    switch (reason) {
        case RecordLineLeft::Reason::NoDigest:
            return "which names a file without its size and hash (as earlier versions wrote "
                   "the list), so the file is left as it is";
        case RecordLineLeft::Reason::Changed:
            return "whose size or hash differs from the list's (the file changed after "
                   "veskar-sim wrote it), so the file is left as it is";
        case RecordLineLeft::Reason::NotOurs:
            break;
    }
    return "which is not a file of veskar-sim in this folder";
}

// The state files the study wrote into the simulator's own data folder.
void recordStates(OutputFolder& folder) {
    std::error_code ec;
    const fs::path states = fs::path("data") / kStateFolder;
    for (const auto& entry : fs::directory_iterator(folder.dir() / states, ec)) {
        const fs::path relative = states / entry.path().filename();
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
            isOutputFileName(genericUtf8FromPath(relative))) {
            folder.record(relative);
        }
    }
}

// OUT/data or its state folder when either is there as something else than a folder of its
// own (a link, a file); empty when both are folders or not there yet. The study would write
// the state files through a link.
std::string dataFolderNotOwn(const OutputFolder& folder) {
    std::error_code ec;
    for (const fs::path& part : {fs::path("data"), fs::path("data") / kStateFolder}) {
        const fs::path path = folder.dir() / part;
        if (fs::exists(fs::symlink_status(path, ec)) && !isRealFolder(path)) {
            return utf8FromPath(path);
        }
    }
    return "";
}

void printWarnings(std::ostream& out, const std::vector<std::string>& warnings) {
    if (!warnings.empty()) {
        out << "warnings:\n";
        for (const std::string& w : warnings) {
            out << "  " << w << '\n';
        }
    }
}

// The fill rows of other accounts that were left out, and the warnings.
void printTradesNotes(std::ostream& out, const TradesSetup& setup, const TradesTables& tables,
                      const std::vector<std::string>& warnings) {
    out << "instruments:\n";
    for (const Instrument& in : setup.instruments) {
        out << "  " << instrumentLine(in) << '\n';
    }
    if (!tables.otherAccounts.empty()) {
        size_t rows = 0;
        std::string list;
        for (const auto& [name, count] : tables.otherAccounts) {
            rows += count;
            list += (list.empty() ? "" : ", ") + (name.empty() ? std::string("(blank)") : name) +
                    " " + std::to_string(count);
        }
        out << setup.fillsWritten << ": skipped " << rows << (rows == 1 ? " row" : " rows")
            << " of other accounts (" << list << "); played only " << setup.account;
        for (size_t i = 0; i < setup.copies.size(); ++i) {
            out << (i == 0 ? ", copied to " : (i + 1 == setup.copies.size() ? " and " : ", "))
                << setup.copies[i].name;
        }
        out << '\n';
    }
    printWarnings(out, warnings);
}

void printFiles(const OutputFolder& folder, const RunArguments& args, const fs::path& dataFolder) {
    std::string list;
    std::string counts;
    for (const OutputFile& file : kOutputFiles) {
        if (!folderOf(file).empty()) {
            continue;
        }
        if (!isNumbered(file)) {
            if (folder.written(std::string(file.name))) {
                list += (list.empty() ? "" : ", ") + std::string(file.name);
            }
            continue;
        }
        size_t count = 0;
        for (const auto& [relative, digest] : folder.writtenFiles()) {
            count += mayBeOneOf(file, relative) ? 1 : 0;
        }
        if (count > 0 && !file.counted.empty()) {
            counts += ", " + std::to_string(count) + " " + std::string(file.counted);
        }
    }
    if (args.data.empty()) {
        list += (list.empty() ? "" : ", ") + std::string("data/");
    }
    std::cout << "files: " << args.out << " (" << list << ")" << counts;
    if (!args.data.empty()) {
        std::cout << "; state files in " << utf8FromPath(dataFolder / kStateFolder);
    }
    std::cout << std::endl;
}

int run(const RunArguments& args) {
    Scenario scenario;
    try {
        scenario = loadScenario(args.scenario);
    } catch (const ScenarioError& e) {
        return fail(kExitUsage, e.what());
    }
    if (!args.data.empty()) {
        std::error_code ec;
        if (!fs::is_directory(pathFromUtf8(args.data), ec)) {
            return fail(kExitUsage, args.data + ": " +
                                        (fs::exists(pathFromUtf8(args.data), ec) ? "not a folder"
                                                                                 : "not found") +
                                        " (--data names an existing data folder)");
        }
    }

    Host host;
    std::string error;
    if (!loadStudy(host, args.library, error)) {
        return fail(kExitRunFailed, error);
    }
    for (size_t i = 0; i < scenario.charts.size(); ++i) {
        host.addChart();
    }
    try {
        resolveScenario(scenario, host.chart(0));
    } catch (const ScenarioError& e) {
        return fail(kExitUsage, e.what());
    }

    std::optional<OutputFolder> folder;
    try {
        folder.emplace(pathFromUtf8(args.out));
    } catch (const WriteError& e) {
        return fail(kExitRunFailed, e.what());
    }
    for (const RecordLineLeft& line : folder->linesLeft()) {
        std::cerr << "veskar-sim: note: " << utf8FromPath(folder->dir() / kRunRecordName)
                  << ": ignored \"" << line.name << "\", " << whyLeft(line.reason) << "\n";
    }
    const bool defaultData = args.data.empty();
    const std::string notOwn = defaultData ? dataFolderNotOwn(*folder) : std::string();
    if (!notOwn.empty()) {
        return fail(kExitUsage, notOwn +
                                    " is not a folder of its own (a link or a file), and "
                                    "veskar-sim writes only inside its output folder; choose "
                                    "another --out, or name a data folder with --data");
    }
    const std::string foreign = foreignFile(*folder, defaultData);
    if (!foreign.empty()) {
        const bool listed = folder->leftBecause(foreign).has_value();
        return fail(kExitUsage,
                    utf8FromPath(folder->dir() / pathFromUtf8(foreign)) +
                        (listed ? " is not as veskar-sim left it (see the note above), and "
                                  "veskar-sim replaces only its own files as it left them; "
                                : " was not written by veskar-sim, which replaces only its own "
                                  "files; ") +
                        "choose another --out" +
                        (foreign.rfind("data/", 0) == 0
                             ? ", or play on top of these state files with --data " +
                                   utf8FromPath(folder->dir() / "data")
                             : std::string()));
    }
    const fs::path dataFolder = defaultData ? folder->dir() / "data" : pathFromUtf8(args.data);
    folder->removeEarlierFiles(defaultData ? fs::path() : dataFolder);
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (ec) {
        return fail(kExitRunFailed,
                    "cannot create " + utf8FromPath(dataFolder) + ": " + ec.message());
    }
    host.dataFolder = utf8FromPath(fs::absolute(dataFolder, ec));
    if (ec) {
        host.dataFolder = utf8FromPath(dataFolder);
    }

    if (scenario.trades && !scenario.trades->copies.empty() &&
        host.chart(0).inputByLabel(kMoreAccountsLabel) < 0) {
        std::cerr << "veskar-sim: note: the study library registers no input \""
                  << kMoreAccountsLabel << "\", so chart 0 watches " << scenario.trades->account
                  << " alone; every account's figures come from its own chart\n";
    }

    PlayOptions options;
    options.paint = args.paint == "each"   ? PaintMode::Each
                    : args.paint == "last" ? PaintMode::Last
                                           : PaintMode::Chart;
    options.frames = args.frames;
    options.quiet = args.quiet;
    options.progress = stderrIsTerminal();
    // The days of each account a trades run plays, by chart: each from its own chart's outputs.
    std::vector<DayReport> days;
    if (scenario.trades) {
        for (const CopiedAccount& account : playedAccounts(*scenario.trades)) {
            days.emplace_back(account.name);
        }
        // The panel of the first BREACHED of any account, as its chart showed it then.
        options.afterCalls = [&host, &days, &folder, breachShown = false](Chart& chart) mutable {
            DayReport& report = days[static_cast<size_t>(chart.index())];
            report.observe(host, chart);
            if (!breachShown && report.breached()) {
                breachShown = true;
                host.paint(chart);
                writePanelPicture(*folder, std::string(kPanelBreachPicture.name), chart,
                                  chart.paintOps());
            }
        };
    }

    std::optional<Player> player;
    int32_t dayPictures = 0;
    std::vector<std::string> warnings;
    auto keepRecord = [&]() {
        if (defaultData) {
            recordStates(*folder);
        }
        folder->writeRecord();
    };
    try {
        RunFiles files(*folder);
        player.emplace(host, scenario, options, *folder, files);
        player->setUp();
        if (scenario.trades) {
            warnings = tradesWarnings(*scenario.trades, scenario.tradesTables,
                                      sessionResetOf(host.chart(0)));
        }
        if (!player->play(error)) {
            keepRecord();
            return fail(kExitRunFailed, error);
        }
        player->finish();
        files.close();
        warnings.insert(warnings.end(), player->saveWarnings().begin(),
                        player->saveWarnings().end());
        const auto writeWarnings = [&] {
            std::string warningText;
            for (const std::string& w : warnings) {
                warningText += w + "\n";
            }
            folder->writeFile(std::string(kWarningsTxt.name), warningText);
        };
        if (days.empty() && !warnings.empty()) {
            writeWarnings();  // a run without trades, only when a save failed
        }
        if (!days.empty()) {
            folder->writeFile(std::string(kDaysCsv.name), daysCsvText(days));
            writeWarnings();
            const std::vector<CopiedAccount> accounts = playedAccounts(*scenario.trades);
            std::vector<std::string> names;
            for (const CopiedAccount& account : accounts) {
                names.push_back(account.name);
            }
            // The pictures of one account keep their plain names.
            const std::vector<std::string> parts =
                names.size() == 1 ? std::vector<std::string>{""} : accountNameParts(names);
            bool anyDay = false;
            for (size_t i = 0; i < days.size(); ++i) {
                days[i].addTrades(*scenario.trades, scenario.tradesTables, accounts[i].sizeFactor);
                dayPictures +=
                    writeDayPictures(days[i], host.chart(static_cast<int32_t>(i)), parts[i],
                                     [&folder](const std::string& name, const std::string& png) {
                                         folder->writeFile(name, png);
                                     });
                anyDay = anyDay || !days[i].days().empty();
            }
            if (dayPictures == 0 && anyDay) {
                std::cerr << "veskar-sim: note: this build draws no pictures, the day pictures "
                             "were skipped (days.csv holds the figures)\n";
            }
        }
        keepRecord();
    } catch (const std::exception& e) {
        if (player) {
            player->clearProgress();
        }
        try {
            keepRecord();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        return fail(kExitRunFailed, e.what());
    }
    if (player->pictureSkipped()) {
        std::cerr << "veskar-sim: note: this build draws no pictures, panel.png skipped "
                     "(draw.log holds the panel)\n";
    }
    if (!args.quiet) {
        std::cout << '\n';
    }
    printSummary(std::cout, player->summaries());
    for (const DayReport& report : days) {
        report.printSummary(std::cout, days.size() > 1);
    }
    if (scenario.trades) {
        printTradesNotes(std::cout, *scenario.trades, scenario.tradesTables, warnings);
    } else {
        printWarnings(std::cout, warnings);
    }
    printFiles(*folder, args, dataFolder);
    if (!warnings.empty()) {
        std::cout << "finished with " << warnings.size()
                  << (warnings.size() == 1 ? " warning" : " warnings")
                  << " (listed above and in warnings.txt)" << std::endl;
    }
    return 0;
}

// The program's version, and the release the study library next to it carries.
std::string versionText() {
    const std::string library = fileNextToProgram(VESKAR_DEFAULT_LIBRARY);
    const std::optional<std::string> version = libraryVersion(library);
    return std::string("veskar-sim ") + VESKAR_VERSION + "\n" +
           (version ? "study library " + *version + " (" + library + ")"
                    : "study library: no version could be read from " + library);
}

int listInputs(const std::string& library) {
    Host host;
    std::string error;
    if (!loadStudy(host, library, error)) {
        return fail(kExitRunFailed, error);
    }
    printInputs(std::cout, host.addChart());
    std::cout.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Replays a trading day through the Veskar study and shows what it would show."};
    // Options start with "-" on every system: "/" begins an absolute path, also on Windows.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.footer(kExitCodes);
    app.set_version_flag("--version", versionText,
                         "Print the version, and that of the study library next to the program");
    RunArguments args;
    CLI::App* runCommand = app.add_subcommand("run", "Play a scenario file");
    runCommand->add_option("SCENARIO", args.scenario, "Scenario file (JSON)")->required();
    runCommand->add_option("--out", args.out, "Output folder (default ./veskar-out)");
    runCommand->add_option("--data", args.data,
                           "Play on an existing data folder: the state files under "
                           "DIR/KorvelVeskar/ (default: OUT/data, emptied first)");
    runCommand->add_option("--library", args.library, kLibraryHelp)->capture_default_str();
    runCommand->add_flag("--frames", args.frames, "Also write a numbered picture per new panel");
    runCommand
        ->add_option("--paint", args.paint,
                     "chart: paint a chart when 250 ms of scenario time have passed since its "
                     "last paint, and at the end, as a chart repaints; each: after every call; "
                     "last: once at the end")
        ->check(CLI::IsMember({"chart", "each", "last"}));
    runCommand->add_flag("--quiet", args.quiet, "Print only the summary");
    runCommand->footer(kExitCodes);

    std::string inputsLibrary = fileNextToProgram(VESKAR_DEFAULT_LIBRARY);
    CLI::App* inputsCommand = app.add_subcommand(
        "inputs", "List the study's inputs: number, label, kind, default, limits, list items");
    inputsCommand->add_option("--library", inputsLibrary, kLibraryHelp)->capture_default_str();
    CLI::App* zonesCommand =
        app.add_subcommand("zones", "List the session zones: index, name, rule text");
    CLI::App* filesCommand = app.add_subcommand(
        "files", "List the files of an output folder: name, compared across builds, writer");

    // File names reach the program as UTF-8 on every system.
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);  // --help, --version
        }
        return fail(kExitUsage, std::string(e.what()) + " (veskar-sim --help lists the commands)");
    }
    if (inputsCommand->parsed()) {
        return listInputs(inputsLibrary);
    }
    if (filesCommand->parsed()) {
        printOutputFiles(std::cout);
        std::cout.flush();
        return 0;
    }
    if (zonesCommand->parsed()) {
        printZones(std::cout);
        std::cout.flush();
        return 0;
    }
    return run(args);
}
