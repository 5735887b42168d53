// The three functions a host looks up in the library.
#include "host/call_cycle.h"
#include "interface/study_interface.h"

#if defined(_WIN32)
#define VESKAR_EXPORT extern "C" __declspec(dllexport)
#else
#define VESKAR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if !defined(_WIN32)
// The version as a what(1) string: shared objects have no version resource, and a tool can read
// this one from the file without loading the library.
[[gnu::used]] static const char kVersionMark[] = "@(#)Veskar " VESKAR_VERSION;
#endif

VESKAR_EXPORT const char* scdll_DLLName() {
    return "Veskar by Korvel";
}

VESKAR_EXPORT int32_t scdll_DLLVersion() {
    return VESKAR_INTERFACE_VERSION;
}

VESKAR_EXPORT void scsf_Veskar(StudyInterface* sc) {
    if (sc != nullptr) {
        korvel::veskar::runStudy(*sc);
    }
}
