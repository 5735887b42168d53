// Starting, killing and reaping a helper program from a test, on POSIX and on Windows.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include "interface/windows_headers.h"
#else
#include <fcntl.h>
#include <signal.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace korvel::veskar::testing {

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (started_) {
            kill();
            wait();
        }
    }

    // Starts program with args; its standard output goes to outputFile when one is given.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& outputFile = "") {
#ifdef _WIN32
        std::string commandLine = quoted(program);
        for (const std::string& arg : args) {
            commandLine.push_back(' ');
            commandLine.append(quoted(arg));
        }
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        HANDLE output = INVALID_HANDLE_VALUE;
        if (!outputFile.empty()) {
            SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
        PROCESS_INFORMATION info{};
        // Wine now and then refuses a start just after a killed process ended, while its server
        // is still taking that one down; a few tries a moment apart get past it.
        BOOL ok = FALSE;
        for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
            if (attempt > 0) {
                Sleep(200);
            }
            std::string line = commandLine;  // CreateProcess may write into its command line
            ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &info);
            startError_ = ok ? 0 : GetLastError();
        }
        if (output != INVALID_HANDLE_VALUE) {
            CloseHandle(output);
        }
        if (!ok) {
            return false;
        }
        CloseHandle(info.hThread);
        process_ = info.hProcess;
#else
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!outputFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const int failed =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        startError_ = static_cast<unsigned long>(failed);
        if (failed != 0) {
            return false;
        }
        // A process started again is a new process.
        exited_ = false;
        exitStatus_ = 0;
#endif
        started_ = true;
        return true;
    }

    // Why the last start failed: the system's error number (GetLastError or errno).
    unsigned long startError() const {
        return startError_;
    }

    // SIGKILL or TerminateProcess: no handler, no flush, no last call.
    void kill() {
#ifdef _WIN32
        TerminateProcess(process_, 137);
#else
        if (!exited_) {
            ::kill(pid_, SIGKILL);
        }
#endif
    }

    // Exit code, or -1 when the process was killed by a signal.
    int wait() {
        if (!started_) {
            return -1;
        }
        started_ = false;
#ifdef _WIN32
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        return static_cast<int>(code);
#else
        if (!exited_) {
            int status = 0;
            pid_t reaped = 0;
            do {
                reaped = waitpid(pid_, &status, 0);
            } while (reaped < 0 && errno == EINTR);
            exited_ = true;
            exitStatus_ = status;
        }
        return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
#endif
    }

    // True once the process has ended (it is then reaped by wait()).
    bool finished() {
#ifdef _WIN32
        return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
#else
        if (exited_) {
            return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitStatus_ = status;
        }
        return exited_;
#endif
    }

  private:
#ifdef _WIN32
    static std::string quoted(const std::string& arg) {
        return "\"" + arg + "\"";
    }
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = 0;
    bool exited_ = false;
    int exitStatus_ = 0;
#endif
    bool started_ = false;
    unsigned long startError_ = 0;
};

}  // namespace korvel::veskar::testing
