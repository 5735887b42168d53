/*
 * Compares what is on disk with the output file table and the folder's record, so that a run can
 * stop before touching files it did not write. The two checks return the first offending path, or
 * an empty string, and change nothing; recordStates adds to the record once the state files exist.
 */
#include "output/folder_checks.h"

#include <filesystem>
#include <system_error>

#include "output/output_files.h"
#include "text/utf8_text.h"

namespace korvel::veskar::sim {

namespace fs = std::filesystem;

std::string foreignFile(const OutputFolder& folder, bool defaultData) {
    std::error_code ec;
    for (const OutputFile& file : kOutputFiles) {
        const std::string inside(folderOf(file));
        if (!inside.empty() && !defaultData) {
            continue;
        }
        if (!isNumbered(file)) {
            const std::string name(file.name);
            // Looks at the name itself without following a link, so even a link to nothing counts
            // as a file in the way.
            if (fs::exists(fs::symlink_status(folder.dir() / pathFromUtf8(name), ec)) &&
                !folder.writtenBefore(pathFromUtf8(name))) {
                return name;
            }
            continue;
        }
        // A folder that cannot be opened, such as one not there yet, gives an empty loop instead
        // of an exception.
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

void recordStates(OutputFolder& folder) {
    std::error_code ec;
    const fs::path states = fs::path("data") / kStateFolderName;
    for (const auto& entry : fs::directory_iterator(folder.dir() / states, ec)) {
        const fs::path relative = states / entry.path().filename();
        // is_regular_file follows links, so the separate link test is what keeps a link to a file
        // out of the record.
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
            isOutputFileName(genericUtf8FromPath(relative))) {
            folder.record(relative);
        }
    }
}

std::string dataFolderNotOwn(const OutputFolder& folder) {
    std::error_code ec;
    for (const fs::path& part : {fs::path("data"), fs::path("data") / kStateFolderName}) {
        const fs::path path = folder.dir() / part;
        // Something missing passes; a link or a plain file is reported. "data" is tested before
        // the folder inside it.
        if (fs::exists(fs::symlink_status(path, ec)) && !isRealFolder(path)) {
            return utf8FromPath(path);
        }
    }
    return "";
}

}  // namespace korvel::veskar::sim
