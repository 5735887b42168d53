// Heap allocations of the running program, with the study's own share counted apart.
#pragma once

#include <cstdint>

namespace korvel::veskar::bench {

struct AllocationCounts {
    int64_t total = 0;  // every operator new in the program
    int64_t study = 0;  // inside the study function, outside the host operations it calls
};

AllocationCounts allocationCounts();
// Routes the rig's call hooks to the counter.
void countStudyAllocations();

}  // namespace korvel::veskar::bench
