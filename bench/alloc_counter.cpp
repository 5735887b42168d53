/*
 * Replaces the global allocation operators, so that each call to the ones defined here is counted
 * and then served by malloc and free. A second tally grows only while the rig's hooks report the
 * study function running with no host operation open. Both tallies only ever grow, so a caller
 * takes one snapshot before the work and one after, and subtracts.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

#include "bench_rig.h"

namespace korvel::veskar::bench {
namespace {

// Plain globals: the benchmark is single-threaded, and operator new must not allocate.
int64_t totalCount = 0;
int64_t studyCount = 0;
bool inStudy = false;
int32_t hostDepth = 0;

void* allocate(std::size_t size) {
    ++totalCount;
    if (inStudy && hostDepth == 0) {
        ++studyCount;
    }
    // malloc may answer a zero-byte request with null, which would look like exhausted memory
    // here, so such a request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

AllocationCounts allocationCounts() {
    return AllocationCounts{totalCount, studyCount};
}

void countStudyAllocations() {
    callHooks.studyEnter = [] { inStudy = true; };
    callHooks.studyLeave = [] { inStudy = false; };
    callHooks.hostEnter = [] { ++hostDepth; };
    callHooks.hostLeave = [] { --hostDepth; };
}

}  // namespace korvel::veskar::bench

void* operator new(std::size_t size) {
    return korvel::veskar::bench::allocate(size);
}

void* operator new[](std::size_t size) {
    return korvel::veskar::bench::allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
