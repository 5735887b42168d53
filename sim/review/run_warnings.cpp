/*
 * Writes a run's warnings in two forms: warnings.txt in the output folder, and an indented list on
 * a stream.
 */
#include "review/run_warnings.h"

#include "output/output_files.h"

namespace korvel::veskar::sim {

void writeWarningsFile(OutputFolder& folder, const std::vector<std::string>& warnings) {
    std::string warningText;
    for (const std::string& w : warnings) {
        warningText += w + "\n";
    }
    // With no warnings the text is empty, and the file is written all the same.
    folder.writeFile(std::string(kWarningsTxt.name), warningText);
}

void printWarnings(std::ostream& out, const std::vector<std::string>& warnings) {
    if (!warnings.empty()) {
        out << "warnings:\n";
        for (const std::string& w : warnings) {
            out << "  " << w << '\n';
        }
    }
}

}  // namespace korvel::veskar::sim
