// The bare study as a library of its own, with the three exports a host looks up, so the
// simulator can load it in the study's place (veskar-sim run --library bare-study.so). Built
// with VESKAR_BARE_SAVES it is the bare study that also saves (bare-saving-study.so).
#include "bare_study.h"

#if defined(_WIN32)
#define BARE_EXPORT extern "C" __declspec(dllexport)
#else
#define BARE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace bench = korvel::veskar::bench;

#ifdef VESKAR_BARE_SAVES
BARE_EXPORT const char* scdll_DLLName() {
    return bench::bareSavingStudyName();
}

BARE_EXPORT void scsf_Veskar(StudyInterface* sc) {
    bench::bareSavingStudy(sc);
}
#else
BARE_EXPORT const char* scdll_DLLName() {
    return bench::bareStudyName();
}

BARE_EXPORT void scsf_Veskar(StudyInterface* sc) {
    bench::bareStudy(sc);
}
#endif

BARE_EXPORT int32_t scdll_DLLVersion() {
    return bench::bareStudyVersion();
}
