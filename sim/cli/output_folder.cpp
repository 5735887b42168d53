#include "cli/output_folder.h"

#include "cli/utf8_text.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace korvel::veskar::sim {

namespace fs = std::filesystem;

WriteError::WriteError(const fs::path& file, const std::string& reason)
    : std::runtime_error("cannot write " + utf8FromPath(file) + ": " + reason) {}

std::string lastSystemReason() {
    const int code = errno;
    return code != 0 ? std::generic_category().message(code) : std::string("unknown error");
}

OutputFolder::OutputFolder(fs::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_)) {
        throw WriteError(dir_, ec ? ec.message() : std::string("not a folder"));
    }
    std::ifstream in(dir_ / kRunRecordName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only plain names inside the folder: a damaged record never reaches outside it.
        const fs::path relative = pathFromUtf8(line);
        bool inside = !line.empty() && relative.is_relative() && !relative.has_root_name();
        for (const fs::path& part : relative) {
            inside = inside && part != "..";
        }
        if (inside) {
            earlier_.insert(genericUtf8FromPath(relative));
        }
    }
}

bool OutputFolder::writtenBefore(const fs::path& relative) const {
    return earlier_.count(genericUtf8FromPath(relative)) != 0;
}

void OutputFolder::removeEarlierFiles(const fs::path& keep) {
    std::error_code ec;
    const fs::path kept = keep.empty() ? fs::path() : fs::weakly_canonical(keep, ec);
    for (const std::string& relative : earlier_) {
        const fs::path path = dir_ / pathFromUtf8(relative);
        if (!kept.empty()) {
            const fs::path full = fs::weakly_canonical(path, ec);
            const auto [end, rest] =
                std::mismatch(kept.begin(), kept.end(), full.begin(), full.end());
            if (end == kept.end()) {
                continue;
            }
        }
        if (fs::is_regular_file(fs::symlink_status(path, ec))) {
            fs::remove(path, ec);
        }
    }
}

fs::path OutputFolder::temporary(const std::string& relative) const {
    return dir_ / pathFromUtf8(relative + ".tmp");
}

void OutputFolder::commit(const std::string& relative) {
    std::error_code ec;
    const fs::path target = dir_ / pathFromUtf8(relative);
    if (written_.count(relative) == 0 && fs::exists(fs::symlink_status(target, ec))) {
        discard(relative);
        throw WriteError(target, "a file of that name is there and was not written by veskar-sim");
    }
    fs::rename(temporary(relative), target, ec);
    if (ec) {
        discard(relative);
        throw WriteError(target, ec.message());
    }
    written_.insert(relative);
}

void OutputFolder::discard(const std::string& relative) const {
    std::error_code ec;
    fs::remove(temporary(relative), ec);
}

void OutputFolder::record(const fs::path& relative) {
    written_.insert(genericUtf8FromPath(relative));
}

void OutputFolder::writeRecord() const {
    const std::string name = kRunRecordName;
    {
        std::ofstream out(temporary(name), std::ios::binary | std::ios::trunc);
        for (const std::string& relative : written_) {
            out << relative << '\n';
        }
        out.flush();
        if (!out) {
            const std::string reason = lastSystemReason();
            out.close();
            discard(name);
            throw WriteError(dir_ / name, reason);
        }
    }
    std::error_code ec;
    fs::rename(temporary(name), dir_ / name, ec);
    if (ec) {
        discard(name);
        throw WriteError(dir_ / name, ec.message());
    }
}

}  // namespace korvel::veskar::sim
