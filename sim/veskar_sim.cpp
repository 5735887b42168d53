// veskar-sim: replays a trading day through the study library and the project's host, and
// leaves the log lines, alerts, outputs, the panel picture and the state files in a folder.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/host.h"
#include "host/library_file.h"
#include "output/files_line.h"
#include "output/folder_checks.h"
#include "output/output_files.h"
#include "output/output_folder.h"
#include "play/player.h"
#include "play/run_files.h"
#include "review/run_warnings.h"
#include "review/summary.h"
#include "review/trades_review.h"
#include "scenario/scenario_load.h"
#include "scenario/scenario_resolve.h"
#include "scenario/study_lists.h"
#include "text/scenario_error.h"
#include "text/utf8_text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace korvel::veskar::sim;
namespace fs = std::filesystem;

// These two codes are the ones kExitCodes explains to the user, so a change here has to go with
// the text below. A finished run returns a plain 0.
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

// Decides whether the player shows progress: with stderr sent to a file or a pipe this is false,
// and playOptionsOf leaves progress off.
bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The option parser writes straight into these fields, so the initial values are what a run gets
// for options not given. An empty data is the sign for the default data folder inside the output
// folder; Run derives defaultData_ from it.
struct RunArguments {
    std::string scenario;
    std::string out = "veskar-out";
    std::string data;
    std::string library = fileNextToProgram(VESKAR_DEFAULT_LIBRARY);
    std::string paint = "chart";
    bool frames = false;
    bool quiet = false;
};

// Flushes standard output first, so that text already printed comes before the error when both
// streams end up in the same place. It hands the code back so that callers can report and return
// in one statement.
int fail(int code, const std::string& text) {
    std::cout.flush();
    writeErrorLine("veskar-sim: " + text);
    return code;
}

// Loads the library --library names, always as a file (libraryFileOf); false with the reason.
bool loadStudy(Host& host, const std::string& library, std::string& error) {
    if (host.loadLibrary(libraryFileOf(library), error)) {
        return true;
    }
    // The host may refuse a library without giving a reason; this text keeps the error line from
    // ending in nothing.
    if (error.empty()) {
        error = "cannot load the study library " + library;
    }
    return false;
}

constexpr const char* kLibraryHelp =
    "Study library to load: a path, a bare name being the file in the current folder";

PlayOptions playOptionsOf(const RunArguments& args) {
    PlayOptions options;
    // The option check admits just "chart", "each" and "last", so the final branch is "chart". A
    // new paint mode needs its name both in that check and here.
    options.paint = args.paint == "each"   ? PaintMode::Each
                    : args.paint == "last" ? PaintMode::Last
                                           : PaintMode::Chart;
    options.frames = args.frames;
    options.quiet = args.quiet;
    options.progress = stderrIsTerminal();
    return options;
}

// One "run", stage by stage in order: each returns the exit code when the run stops there.
class Run {
  public:
    // Keeps a reference to args, so the caller's object must outlive the run. defaultData_ is
    // settled once here, and the later stages ask it instead of testing the path again.
    explicit Run(const RunArguments& args) : args_(args), defaultData_(args.data.empty()) {}

    int go() {
        // The order matters. Resolving needs the loaded scenario and the charts, and folder_ is
        // filled by openFolder before later stages dereference it. Earlier output is removed only
        // in prepareDataFolder, so a wrong scenario, a library that does not load or a refused
        // folder ends the run before that.
        for (const auto stage : {&Run::readScenario, &Run::loadAndResolve, &Run::openFolder,
                                 &Run::prepareDataFolder, &Run::play}) {
            // An empty result means go on; a held value ends the run, and that would include a
            // held 0, because the test asks whether there is a value and not what it is.
            if (const std::optional<int> stop = (this->*stage)()) {
                return *stop;
            }
        }
        printOutcome();
        return 0;
    }

  private:
    // The scenario file, and the data folder --data names.
    std::optional<int> readScenario() {
        try {
            scenario_ = loadScenario(args_.scenario);
        } catch (const ScenarioError& e) {
            return fail(kExitUsage, e.what());
        }
        std::error_code ec;
        // Checked only for --data, since the default folder is created later by prepareDataFolder.
        // The error_code overloads keep a bad path from throwing: a path naming a file gives "not
        // a folder", a missing one "not found", and both end with exit code 2.
        if (!defaultData_ && !fs::is_directory(pathFromUtf8(args_.data), ec)) {
            return fail(kExitUsage, args_.data + ": " +
                                        (fs::exists(pathFromUtf8(args_.data), ec) ? "not a folder"
                                                                                  : "not found") +
                                        " (--data names an existing data folder)");
        }
        return std::nullopt;
    }

    // The study with a chart for each of the scenario's, and the scenario's inputs checked
    // against what it registered.
    std::optional<int> loadAndResolve() {
        std::string error;
        if (!loadStudy(host_, args_.library, error)) {
            return fail(kExitRunFailed, error);
        }
        // The charts must exist before resolveScenario, which checks the scenario's inputs against
        // those registered on chart 0.
        for (size_t i = 0; i < scenario_.charts.size(); ++i) {
            host_.addChart();
        }
        try {
            resolveScenario(scenario_, host_.chart(0));
        } catch (const ScenarioError& e) {
            return fail(kExitUsage, e.what());
        }
        return std::nullopt;
    }

    // The output folder, refused when it holds what this run may not replace.
    std::optional<int> openFolder() {
        try {
            folder_.emplace(pathFromUtf8(args_.out));
        } catch (const WriteError& e) {
            return fail(kExitRunFailed, e.what());
        }
        // Record lines that were ignored are reported but do not stop the run. The notes come
        // before the refusal below, whose text may point back to them.
        for (const RecordLineLeft& line : folder_->linesLeft()) {
            std::cerr << "veskar-sim: note: " << utf8FromPath(folder_->dir() / kRunRecordName)
                      << ": ignored \"" << line.name << "\", " << whyLeft(line.reason) << "\n";
        }
        // Asked only for the default data folder: one named with --data may lie anywhere, and
        // readScenario has already checked that it is a folder. An empty text means there is
        // nothing to object to.
        const std::string notOwn = defaultData_ ? dataFolderNotOwn(*folder_) : std::string();
        if (!notOwn.empty()) {
            return fail(kExitUsage, notOwn +
                                        " is not a folder of its own (a link or a file), and "
                                        "veskar-sim writes only inside its output folder; choose "
                                        "another --out, or name a data folder with --data");
        }
        const std::string foreign = foreignFile(*folder_, defaultData_);
        if (foreign.empty()) {
            return std::nullopt;
        }
        // Tells two refusals apart: a file whose record line was ignored, which a note above
        // explains, and a file the record gives no such reason for.
        const bool listed = folder_->leftBecause(foreign).has_value();
        // The hint about --data is added only when the name starts with "data/", which rfind with
        // position 0 tests. So "data/a.json" gets the hint, while "panel.png" gets just the advice
        // to choose another --out.
        return fail(kExitUsage,
                    utf8FromPath(folder_->dir() / pathFromUtf8(foreign)) +
                        (listed ? " is not as veskar-sim left it (see the note above), and "
                                  "veskar-sim replaces only its own files as it left them; "
                                : " was not written by veskar-sim, which replaces only its own "
                                  "files; ") +
                        "choose another --out" +
                        (foreign.rfind("data/", 0) == 0
                             ? ", or play on top of these state files with --data " +
                                   utf8FromPath(folder_->dir() / "data")
                             : std::string()));
    }

    // The earlier run's files removed, and the data folder the study keeps its files in.
    std::optional<int> prepareDataFolder() {
        dataFolder_ = defaultData_ ? folder_->dir() / "data" : pathFromUtf8(args_.data);
        // Runs after openFolder has accepted the folder and before anything new is written. The
        // folder named with --data is passed along; for the default one the path is empty.
        folder_->removeEarlierFiles(defaultData_ ? fs::path() : dataFolder_);
        std::error_code ec;
        // A folder that already exists is no error here, so this serves both an existing --data
        // folder and a default one that has yet to be made.
        fs::create_directories(dataFolder_, ec);
        if (ec) {
            return fail(kExitRunFailed,
                        "cannot create " + utf8FromPath(dataFolder_) + ": " + ec.message());
        }
        // The host gets an absolute path, so that it does not depend on the current folder later.
        // On an error fs::absolute returns an empty path, which is why the path is then put back
        // as it was given.
        host_.dataFolder = utf8FromPath(fs::absolute(dataFolder_, ec));
        if (ec) {
            host_.dataFolder = utf8FromPath(dataFolder_);
        }
        return std::nullopt;
    }

    // Plays the scenario and writes the files; on a failure the record still lists what the
    // run wrote.
    std::optional<int> play() {
        noteUnwatchedCopies();
        PlayOptions options = playOptionsOf(args_);
        // The review has to exist before the player runs, because the afterCalls hook dereferences
        // trades_. The hook captures this Run, so the object must stay in place while the player
        // plays.
        if (scenario_.trades) {
            trades_.emplace(*scenario_.trades, scenario_.tradesTables);
            options.afterCalls = [this](Chart& chart) { trades_->observe(host_, chart, *folder_); };
        }
        try {
            RunFiles files(*folder_);
            player_.emplace(host_, scenario_, options, *folder_, files);
            player_->setUp();
            // Assigns the list, so it has to come before the save warnings are appended further
            // down; the other way round they would be lost.
            if (trades_) {
                warnings_ = trades_->tableWarnings(host_.chart(0));
            }
            std::string error;
            // A play that returns false gives its reason in error and skips finish and the
            // warnings, but the record is still written for the files made so far.
            if (!player_->play(error)) {
                keepRecord();
                return fail(kExitRunFailed, error);
            }
            player_->finish();
            files.close();
            // Read after finish, so that a failed save it adds is counted too.
            warnings_.insert(warnings_.end(), player_->saveWarnings().begin(),
                             player_->saveWarnings().end());
            if (trades_) {
                trades_->writeFiles(*folder_, host_, warnings_, std::cerr);
            } else if (!warnings_.empty()) {
                writeWarningsFile(*folder_, warnings_);  // a run without trades: a save failed
            }
            // Comes after the last output file, so that the record can cover the warnings and the
            // trades files as well.
            keepRecord();
        } catch (const std::exception& e) {
            // player_ is still empty when opening the run files threw. Otherwise the progress
            // display is cleared before the error line is printed.
            if (player_) {
                player_->clearProgress();
            }
            // Writing the record can fail as well, perhaps for the same cause. Without this inner
            // try the second exception would leave play, and since nothing above catches it, the
            // program would terminate instead of returning exit code 1.
            try {
                keepRecord();
            } catch (const std::exception&) {
                // The first failure is the one to report.
            }
            return fail(kExitRunFailed, e.what());
        }
        return std::nullopt;
    }

    // Chart 0 of a run of several accounts watches the copied accounts through an input the
    // study may not register.
    void noteUnwatchedCopies() {
        // A negative index means that no input has this label. The run goes on, because this
        // limits what chart 0 watches and not the accounts' own charts.
        if (scenario_.trades && !scenario_.trades->copies.empty() &&
            host_.chart(0).inputByLabel(kMoreAccountsLabel) < 0) {
            std::cerr << "veskar-sim: note: the study library registers no input \""
                      << kMoreAccountsLabel << "\", so chart 0 watches "
                      << scenario_.trades->account
                      << " alone; every account's figures come from its own chart\n";
        }
    }

    // The state files are entered only when they lie in the default data folder; those in a --data
    // folder stay out of the record. They must be entered before writeRecord.
    void keepRecord() {
        if (defaultData_) {
            recordStates(*folder_);
        }
        folder_->writeRecord();
    }

    // The notes, the summary and the files line.
    void printOutcome() {
        // Reached only after all stages passed, so player_ and folder_ are known to be filled.
        if (player_->pictureSkipped()) {
            std::cerr << "veskar-sim: note: this build draws no pictures, panel.png skipped "
                         "(draw.log holds the panel)\n";
        }
        if (!args_.quiet) {
            std::cout << '\n';
        }
        printSummary(std::cout, player_->summaries());
        if (trades_) {
            trades_->printSummary(std::cout, warnings_);
        } else {
            printWarnings(std::cout, warnings_);
        }
        printFilesLine(std::cout, *folder_, args_.out, args_.data, dataFolder_);
        const size_t warnings = warnings_.size();
        if (warnings > 0) {
            std::cout << "finished with " << warnings << (warnings == 1 ? " warning" : " warnings")
                      << " (listed above and in warnings.txt)" << std::endl;
        }
    }

    // Members are destroyed from the last to the first, so player_ goes before trades_, folder_,
    // host_ and scenario_, which it was given to work with. Keep that order when adding a member.
    const RunArguments& args_;
    const bool defaultData_;
    Scenario scenario_;
    Host host_;
    std::optional<OutputFolder> folder_;
    fs::path dataFolder_;
    std::optional<TradesReview> trades_;
    std::optional<Player> player_;
    std::vector<std::string> warnings_;  // the trades tables', then the failed saves
};

// The program's version, and the release the study library next to it carries.
std::string versionText() {
    // Looks at the default library next to the program, whatever --library says. A version that
    // cannot be read changes the text but does not fail the command.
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
    // A chart is added because the inputs are listed from a chart; no scenario is needed for it.
    printInputs(std::cout, host.addChart());
    std::cout.flush();
    return 0;
}

// The "run" command and its options, read into args.
void addRunCommand(CLI::App& app, RunArguments& args) {
    CLI::App* runCommand = app.add_subcommand("run", "Play a scenario file");
    runCommand->add_option("SCENARIO", args.scenario, "Scenario file (JSON)")->required();
    runCommand->add_option("--out", args.out, "Output folder (default ./veskar-out)");
    runCommand->add_option("--data", args.data,
                           "Play on an existing data folder: the state files under "
                           "DIR/KorvelVeskar/ (default: OUT/data, emptied first)");
    // capture_default_str takes the value the field holds at this moment for the help text, so the
    // default must be set before this call.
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
}

// Reads the command line, as UTF-8 on every system; the exit code when the program ends here
// (--help, --version, a bad option).
std::optional<int> parseArguments(CLI::App& app, int argc, char** argv) {
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    // The pointers refer to the strings in arguments, which must therefore stay unchanged and in
    // scope until parse has returned.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        // The parser reports --help and --version as exceptions with exit code 0, and app.exit
        // prints their text. Its codes for real errors are replaced by kExitUsage, so that they
        // match the documented ones.
        if (e.get_exit_code() == 0) {
            return app.exit(e);  // --help, --version
        }
        return fail(kExitUsage, std::string(e.what()) + " (veskar-sim --help lists the commands)");
    }
    return std::nullopt;
}

// A command that prints a list.
int printList(void (*print)(std::ostream&)) {
    print(std::cout);
    std::cout.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Replays a trading day through the Veskar study and shows what it would show."};
    // Options start with "-" on every system: "/" begins an absolute path, also on Windows.
    app.allow_windows_style_options(false);
    // Exactly one command is required, so once the three list commands are ruled out at the end of
    // main, it must be "run".
    app.require_subcommand(1);
    app.footer(kExitCodes);
    // The function itself is passed, not its result, so the library is looked up only when
    // --version is asked for.
    app.set_version_flag("--version", versionText,
                         "Print the version, and that of the study library next to the program");
    RunArguments args;
    addRunCommand(app, args);
    std::string inputsLibrary = fileNextToProgram(VESKAR_DEFAULT_LIBRARY);
    CLI::App* inputsCommand = app.add_subcommand(
        "inputs", "List the study's inputs: number, label, kind, default, limits, list items");
    inputsCommand->add_option("--library", inputsLibrary, kLibraryHelp)->capture_default_str();
    CLI::App* zonesCommand =
        app.add_subcommand("zones", "List the session zones: index, name, rule text");
    CLI::App* filesCommand = app.add_subcommand(
        "files", "List the files of an output folder: name, compared across builds, writer");

    // A held 0 from --help or --version also counts as a stop here.
    if (const std::optional<int> stop = parseArguments(app, argc, argv)) {
        return *stop;
    }
    if (inputsCommand->parsed()) {
        return listInputs(inputsLibrary);
    }
    if (filesCommand->parsed()) {
        return printList(printOutputFiles);
    }
    if (zonesCommand->parsed()) {
        return printList(printZones);
    }
    return Run(args).go();
}
