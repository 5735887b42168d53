// What a run checks of its output folder before it writes, and what it records after: nothing
// it would replace or remove may be someone else's, and the study's state files are recorded only
// in the run's own data folder.
#pragma once

#include <string>

#include "output/output_folder.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

// A file of the output folder that this run would replace or remove and that no earlier run of
// the simulator wrote; empty when there is none. The state files are the run's own only in its
// own data folder (defaultData).
std::string foreignFile(const OutputFolder& folder, bool defaultData);

// OUT/data or its state folder when either is there as something else than a folder of its
// own (a link, a file); empty when both are folders or not there yet. The study would write
// the state files through a link.
std::string dataFolderNotOwn(const OutputFolder& folder);

// The note on a line of the earlier record that was not followed.
const char* whyLeft(RecordLineLeft::Reason reason);

// Records the state files the study wrote into the simulator's own data folder.
void recordStates(OutputFolder& folder);

}  // namespace korvel::veskar::sim
