// veskar-sim as a process, natively and as the Windows build under the emulator: a scenario
// given by a path that starts with "/", UTF-8 file names in arguments, in a scenario and in
// error output, and links planted in the output folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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
        const fs::path out = scratch_.path() / "stdout.txt";
        const fs::path err = scratch_.path() / "stderr.txt";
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
