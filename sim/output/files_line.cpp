/*
 * Builds the summary line from the folder's record of written files, not from a listing of the
 * disk: files with a fixed name are listed, numbered ones counted by kind.
 */
#include "output/files_line.h"

#include "output/folder_checks.h"
#include "output/output_files.h"
#include "text/utf8_text.h"

namespace korvel::veskar::sim {

void printFilesLine(std::ostream& out, const OutputFolder& folder, const std::string& outName,
                    const std::string& data, const std::filesystem::path& dataFolder) {
    std::string list;
    std::string counts;
    for (const OutputFile& file : kOutputFiles) {
        // Files kept in a subfolder are not named one by one; "data/" or the state folder's path
        // stands for them.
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
        // A kind without a word for its count is left out of the line.
        if (count > 0 && !file.counted.empty()) {
            counts += ", " + std::to_string(count) + " " + std::string(file.counted);
        }
    }
    if (data.empty()) {
        list += (list.empty() ? "" : ", ") + std::string("data/");
    }
    out << "files: " << outName << " (" << list << ")" << counts;
    if (!data.empty()) {
        out << "; state files in " << utf8FromPath(dataFolder / kStateFolderName);
    }
    out << std::endl;
}

}  // namespace korvel::veskar::sim
