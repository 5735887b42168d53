// The bare study as a library of its own, with the three exports a host looks up, so the
// simulator can load it in the study's place (veskar-sim run --library bare-study.so).
#include "bare_study.h"

#if defined(_WIN32)
#define BARE_EXPORT extern "C" __declspec(dllexport)
#else
#define BARE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

BARE_EXPORT const char* scdll_DLLName() {
    return korvel::veskar::bench::bareStudyName();
}

BARE_EXPORT int32_t scdll_DLLVersion() {
    return korvel::veskar::bench::bareStudyVersion();
}

BARE_EXPORT void scsf_Veskar(StudyInterface* sc) {
    korvel::veskar::bench::bareStudy(sc);
}
