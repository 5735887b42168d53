// veskar-sim as a process, natively and as the Windows build under the emulator: a scenario
// given by a path that starts with "/", and UTF-8 file names in arguments, in a scenario and in
// error output.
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

}  // namespace
}  // namespace korvel::veskar::testing
