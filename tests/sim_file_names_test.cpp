// veskar-sim as a process, natively and as the Windows build under the emulator: a scenario
// given by a path that starts with "/", UTF-8 file names in arguments, in a scenario and in
// error output, and links planted in the output folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "interface/windows_headers.h"
#else
#include <sys/wait.h>
#endif

#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

namespace fs = std::filesystem;

struct SimRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

const std::string kScenarioBody = R"({"charts": [{"tradeAccount": "TR-1"}],
  "accounts": {"TR-1": {"cashBalance": 50000}},
  "steps": [)";

class SimFileNames : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        wchar_t self[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        sim_ = fs::path(std::wstring(self, length)).parent_path() / "veskar-sim.exe";
#else
        sim_ = fs::read_symlink("/proc/self/exe").parent_path() / "veskar-sim";
#endif
        if (!fs::exists(sim_)) {
            GTEST_SKIP() << "veskar-sim is not built next to the tests: " << sim_;
        }
    }

    // Runs the simulator in workDir with UTF-8 arguments, standard output and error to files.
    SimRun run(const std::vector<std::string>& args, const fs::path& workDir) {
        SimRun r;
        // Files of their own for each run: under Wine a file a run wrote may still be held open
        // for a moment after it ended, and the next run could not make it anew.
        const std::string number = std::to_string(++runs_);
        const fs::path out = scratch_.path() / ("stdout-" + number + ".txt");
        const fs::path err = scratch_.path() / ("stderr-" + number + ".txt");
#ifdef _WIN32
        auto quoted = [](const std::wstring& text) { return L"\"" + text + L"\""; };
        std::wstring commandLine = quoted(sim_.wstring());
        for (const std::string& arg : args) {
            commandLine += L" " + quoted(pathOfUtf8(arg).wstring());
        }
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE outFile = CreateFileW(out.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE errFile = CreateFileW(err.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outFile;
        startup.hStdError = errFile;
        PROCESS_INFORMATION info{};
        const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, workDir.wstring().c_str(), &startup, &info);
        CloseHandle(outFile);
        CloseHandle(errFile);
        if (!started) {
            return r;
        }
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
        r.exitCode = static_cast<int>(code);
#else
        auto quoted = [](const std::string& text) { return "'" + text + "'"; };
        std::string command = "cd " + quoted(workDir.string()) + " && " + quoted(sim_.string());
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
        const int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        r.out = fileText(out);
        r.err = fileText(err);
        return r;
    }

    fs::path sim_;
    int runs_ = 0;
    ScratchFolder scratch_{"veskar-sim-names-"};
};

// A path that starts with "/": the POSIX path itself natively and under Wine (which takes such
// a path as one of the Unix side), else the path rooted on the drive of the working folder.
std::string slashPath(const fs::path& path) {
#ifdef _WIN32
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName != nullptr) {
        char* name = unixName(path.wstring().c_str());
        if (name != nullptr) {
            std::string text = name;
            HeapFree(GetProcessHeap(), 0, name);
            return text;
        }
    }
    const std::u8string relative = path.relative_path().generic_u8string();
    return "/" + std::string(reinterpret_cast<const char*>(relative.data()), relative.size());
#else
    return path.string();
#endif
}

// On Windows "/" also began an option, so the scenario was never seen.
TEST_F(SimFileNames, ScenarioPathStartingWithASlashIsAPath) {
    const fs::path folder = scratch_.path() / "run";
    fs::create_directories(folder);
    putFileText(folder / "day.json",
                kScenarioBody + R"({"at": "2024-01-02T15:00:00Z", "calls": 2}]})");
    const std::string scenario = slashPath(folder / "day.json");
    const SimRun r = run({"run", scenario, "--out", "out", "--quiet"}, folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fileText(folder / "out" / "messages.log").empty()) << r.err;
}

// UTF-8 names of a folder, the scenario, its CSV file and the output folder; and a missing
// CSV file whose name the error line shows as it was written.
TEST_F(SimFileNames, NonAsciiNamesAreFoundAndShownAsUtf8) {
    const std::string folderName = "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 \xE2\x82\xAC";  // Счёт €
    const std::string csvName = "\xD1\x88\xD0\xB0\xD0\xB3\xD0\xB8 \xC3\xA9.csv";     // шаги é
    const std::string missingName = "\xD0\xBD\xD0\xB5\xD1\x82.csv";                  // нет
    const fs::path folder = scratch_.path() / pathOfUtf8(folderName);
    fs::create_directories(folder);
    putFileText(folder / pathOfUtf8(csvName),
                "at,calls,price,cashBalance\n2024-01-02T15:00:00Z,2,4780,50000\n");
    const std::string scenarioName = "\xD0\xB4\xD0\xB5\xD0\xBD\xD1\x8C.json";  // день
    putFileText(folder / pathOfUtf8(scenarioName),
                kScenarioBody + R"({"csv": ")" + csvName + R"("}]})");
    putFileText(folder / "missing.json", kScenarioBody + R"({"csv": ")" + missingName + R"("}]})");

    const std::string outName = "\xD0\xB2\xD1\x8B\xD0\xB2\xD0\xBE\xD0\xB4";  // вывод
    const std::string scenario = utf8Of(folder / pathOfUtf8(scenarioName));
    const std::string out = utf8Of(folder / pathOfUtf8(outName));
    const SimRun played = run({"run", scenario, "--out", out, "--quiet"}, scratch_.path());
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_FALSE(fileText(pathOfUtf8(out) / "messages.log").empty()) << played.err;
    EXPECT_NE(played.out.find(out), std::string::npos) << played.out;

    const std::string missing = utf8Of(folder / "missing.json");
    const SimRun refused = run({"run", missing, "--out", out, "--quiet"}, scratch_.path());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.rfind("veskar-sim: " + missing + ": ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find(folderName + "/" + missingName), std::string::npos) << refused.err;
}

// A second name at link for the file target: a symbolic link natively, a hard link when
// hard. Under Wine every Win32 call follows a Unix link to a file, so there it is always the
// hard link, the one a Windows program can make.
bool plantFileLink(const fs::path& target, const fs::path& link, bool hard) {
#ifdef _WIN32
    (void)hard;
    return CreateHardLinkW(link.wstring().c_str(), target.wstring().c_str(), nullptr) != 0;
#else
    std::error_code ec;
    if (hard) {
        fs::create_hard_link(target, link, ec);
    } else {
        fs::create_symlink(target, link, ec);
    }
    return !ec;
#endif
}

// A link planted under a temporary name of the output folder, and entries of the record of
// written files that lead outside it: the run writes its own files and nothing outside is
// written, truncated or deleted; the entries are reported and left alone.
TEST_F(SimFileNames, LinksInTheOutputFolderAreNeverFollowed) {
    const fs::path folder = scratch_.path() / "run";
    const fs::path outside = scratch_.path() / "outside";
    const fs::path out = folder / "out";
    fs::create_directories(out);
    fs::create_directories(outside / "linked");
    putFileText(folder / "day.json",
                kScenarioBody + R"({"at": "2024-01-02T15:00:00Z", "calls": 2}]})");

    struct Planted {
        const char* temporary;
        bool hard;
    };
    const Planted planted[] = {{"messages.log.tmp", false},
                               {"outputs.csv.tmp", true},
                               {"draw.log.tmp", false},
                               {"panel.png.tmp", true},
                               {".veskar-sim-files.tmp", false}};
    for (const Planted& p : planted) {
        const fs::path victim = outside / (std::string(p.temporary) + ".kept");
        putFileText(victim, "outside");
        ASSERT_TRUE(plantFileLink(victim, out / p.temporary, p.hard)) << p.temporary;
    }
    // The record names files outside: above the folder, by an absolute path, and through a
    // folder that leads outside (a link natively; a folder inside under Wine, whose Unix links
    // a Windows program cannot tell).
    putFileText(outside / "above.txt", "outside");
    putFileText(outside / "absolute.txt", "outside");
    putFileText(outside / "linked" / "inner.txt", "outside");
#ifdef _WIN32
    fs::create_directories(out / "linked");
    putFileText(out / "linked" / "inner.txt", "outside");
    const fs::path inner = out / "linked" / "inner.txt";
#else
    fs::create_directory_symlink(outside / "linked", out / "linked");
    const fs::path inner = outside / "linked" / "inner.txt";
#endif
    const std::vector<std::string> entries = {"../outside/above.txt",
                                              utf8Of(outside / "absolute.txt"), "linked/inner.txt",
                                              "data/KorvelVeskar/../../x"};
    std::string record = "messages.log\n";
    for (const std::string& entry : entries) {
        record += entry + "\n";
    }
    putFileText(out / ".veskar-sim-files", record);

    const SimRun r = run({"run", "day.json", "--out", "out", "--quiet"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fileText(out / "messages.log").empty());
    EXPECT_NE(fileText(out / "outputs.csv").find("chart,time"), std::string::npos);
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.temporary);
        EXPECT_EQ(fileText(outside / (std::string(p.temporary) + ".kept")), "outside");
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / p.temporary)));
    }
    for (const fs::path& kept : {outside / "above.txt", outside / "absolute.txt", inner}) {
        EXPECT_EQ(fileText(kept), "outside") << kept;
    }
    for (const std::string& entry : entries) {
        EXPECT_NE(r.err.find(".veskar-sim-files: ignored \"" + entry + "\""), std::string::npos)
            << r.err;
    }
    // The new record names only this run's own files.
    EXPECT_EQ(fileText(out / ".veskar-sim-files").find(".."), std::string::npos);
}

// --library names a file, a bare name the one in the current folder: not the library next to
// the program (which Windows would look in first), nor one the system's search finds.
TEST_F(SimFileNames, LibraryByABareNameIsTheFileInTheCurrentFolder) {
#ifdef _WIN32
    const std::string name = "KorvelVeskar_64.dll";
#else
    const std::string name = "KorvelVeskar_64.so";
#endif
    const fs::path folder = scratch_.path() / "run";
    fs::create_directories(folder);
    putFileText(folder / "day.json",
                kScenarioBody + R"({"at": "2024-01-02T15:00:00Z", "calls": 2}]})");
    const std::vector<std::string> args = {"run",     "day.json",  "--out", "out",
                                           "--quiet", "--library", name};
    SimRun r = run(args, folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(utf8Of(fs::path(name))), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder / "out" / "messages.log"));
    fs::copy_file(sim_.parent_path() / name, folder / name);
    r = run(args, folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fileText(folder / "out" / "messages.log").empty());
}

// The record line of a file as the simulator writes it: name, size, FNV-1a hash.
std::string recordLineOf(const std::string& name, const std::string& bytes) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return name + "\t" + std::to_string(bytes.size()) + "\t" + hex + "\n";
}

// The record is followed only for the simulator's own files and only while each is as the run
// left it, by its size and hash: a line naming anything else, one without size and hash (as
// earlier versions wrote it) and a file changed since are left alone and reported.
TEST_F(SimFileNames, RecordIsFollowedOnlyForOwnFilesAsTheRunLeftThem) {
    const fs::path folder = scratch_.path() / "run";
    const fs::path out = folder / "out";
    const fs::path states = out / "data" / "KorvelVeskar";
    fs::create_directories(folder);
    const std::string scenario = kScenarioBody + R"({"at": "2024-01-02T15:00:00Z", "calls": 2}]})";
    putFileText(folder / "day.json", scenario);
    const std::vector<std::string> args = {"run", "day.json", "--out", "out", "--quiet"};
    ASSERT_EQ(run(args, folder).exitCode, 0);
    const std::string record = fileText(out / ".veskar-sim-files");
    EXPECT_NE(record.find(recordLineOf("messages.log", fileText(out / "messages.log"))),
              std::string::npos)
        << record;
    EXPECT_NE(
        record.find(recordLineOf("data/KorvelVeskar/TR-1.state", fileText(states / "TR-1.state"))),
        std::string::npos)
        << record;

    // Lines planted among the run's own: files of others, whatever the record says of them.
    const std::string mine = "my own notes\n";
    putFileText(out / "notes.txt", mine);
    putFileText(states / "notes.txt", mine);
    putFileText(out / ".veskar-sim-files", record + recordLineOf("notes.txt", mine) +
                                               "data/KorvelVeskar/notes.txt\n" +
                                               "data/KorvelVeskar/\t13\t0123456789abcdef\n");
    SimRun r = run(args, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const fs::path& kept : {out / "notes.txt", states / "notes.txt"}) {
        EXPECT_EQ(fileText(kept), mine) << kept;
    }
    const std::string note = ".veskar-sim-files: ignored \"";
    for (const char* name : {"notes.txt", "data/KorvelVeskar/notes.txt", "data/KorvelVeskar/"}) {
        // The whole note: the line ends after "folder", with CR LF on Windows.
        const std::string line =
            note + name + "\", which is not a file of veskar-sim in this folder";
        const size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << name << r.err;
        EXPECT_TRUE(r.err[at + line.size()] == '\n' || r.err[at + line.size()] == '\r') << r.err;
    }
    // The new record lists this run's files only.
    const std::string rerun = fileText(out / ".veskar-sim-files");
    EXPECT_EQ(rerun.find("notes.txt"), std::string::npos) << rerun;

    // A state file this run never wrote, listed: left as it is, and as it is in the run's own
    // state folder, the run stops.
    putFileText(states / "OTHER.state", mine);
    putFileText(out / ".veskar-sim-files",
                rerun + recordLineOf("data/KorvelVeskar/OTHER.state", "another text"));
    r = run(args, folder);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(note + "data/KorvelVeskar/OTHER.state\", whose size or hash differs"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fileText(states / "OTHER.state"), mine);
    fs::remove(states / "OTHER.state");
    putFileText(out / ".veskar-sim-files", rerun);

    // A file of the run changed since: left as it is, and the run that would replace it stops.
    putFileText(out / "messages.log", fileText(out / "messages.log") + "a line of mine\n");
    const std::string changed = fileText(out / "messages.log");
    r = run(args, folder);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(note + "messages.log\", whose size or hash differs"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("messages.log is not as veskar-sim left it"), std::string::npos) << r.err;
    EXPECT_EQ(fileText(out / "messages.log"), changed);

    // An earlier version's record, names without size and hash: nothing is followed.
    fs::remove(out / "messages.log");
    putFileText(out / ".veskar-sim-files", "outputs.csv\nnotes.txt\n");
    const std::string outputs = fileText(out / "outputs.csv");
    r = run(args, folder);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(note + "outputs.csv\", which names a file without its size and hash"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fileText(out / "outputs.csv"), outputs);
    EXPECT_EQ(fileText(out / "notes.txt"), mine);

    // The output folder is the scenario's: the scenario is no file of the run's.
    const fs::path here = scratch_.path() / "here";
    fs::create_directories(here);
    putFileText(here / "scenario.json", scenario);
    const std::vector<std::string> inPlace = {"run", "scenario.json", "--out", ".", "--quiet"};
    ASSERT_EQ(run(inPlace, here).exitCode, 0);
    putFileText(here / ".veskar-sim-files",
                fileText(here / ".veskar-sim-files") + recordLineOf("scenario.json", scenario));
    r = run(inPlace, here);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileText(here / "scenario.json"), scenario);
    EXPECT_NE(r.err.find(note + "scenario.json\", which is not a file of veskar-sim"),
              std::string::npos)
        << r.err;
}

#ifndef _WIN32
// The state folder reached through a link: the study would write and the simulator delete
// outside, so the run stops before anything.
TEST_F(SimFileNames, DataFolderThatIsALinkStopsTheRun) {
    const fs::path folder = scratch_.path() / "run";
    const fs::path outside = scratch_.path() / "outside";
    fs::create_directories(folder / "out");
    fs::create_directories(outside / "KorvelVeskar");
    putFileText(outside / "KorvelVeskar" / "TR-1.state", "outside");
    fs::create_directory_symlink(outside, folder / "out" / "data");
    putFileText(folder / "out" / ".veskar-sim-files", "data/KorvelVeskar/TR-1.state\n");
    putFileText(folder / "day.json",
                kScenarioBody + R"({"at": "2024-01-02T15:00:00Z", "calls": 2}]})");

    const SimRun r = run({"run", "day.json", "--out", "out", "--quiet"}, folder);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("data is not a folder of its own (a link or a file)"), std::string::npos)
        << r.err;
    EXPECT_EQ(fileText(outside / "KorvelVeskar" / "TR-1.state"), "outside");
    EXPECT_FALSE(fs::exists(folder / "out" / "messages.log"));
}
#endif

}  // namespace
}  // namespace korvel::veskar::testing
