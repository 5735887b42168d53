// Runs one kind of call N times to warm up, then M times with callgrind collecting only
// inside the study function (host operations it calls included, the host's own per-call
// preparation not) or inside the paint.
//
//   instruction_driver KIND N M [FOLDER]    KIND: bare | gated | steady | steady-10 | save |
//   rollover | paint
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench_rig.h"

namespace {

using namespace korvel::veskar;
using namespace korvel::veskar::bench;

// Lets the hooks stay installed throughout while the rig's setup, the warm-up and the last call go
// uncollected.
bool collecting = false;

// The macro flips collection rather than setting it, so enter and leave must pair up, and
// callgrind must start with collection off (--collect-atstart=no) or the measured parts are the
// ones left out.
void startCollecting() {
    if (collecting) {
        CALLGRIND_TOGGLE_COLLECT;
    }
}

void stopCollecting() {
    if (collecting) {
        CALLGRIND_TOGGLE_COLLECT;
    }
}

int usage() {
    std::fprintf(
        stderr,
        "usage: instruction_driver bare|gated|steady|steady-10|save|rollover|paint N M [FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    const std::string kind = argv[1];
    // Text that is not a number reads as 0, and the loop it controls then makes no calls.
    const long warmUp = std::strtol(argv[2], nullptr, 10);
    const long measured = std::strtol(argv[3], nullptr, 10);
    // The process id keeps the default folders of parallel runs apart.
    const std::filesystem::path folder =
        argc > 4
            ? std::filesystem::path(argv[4])
            : std::filesystem::path("/dev/shm") / ("veskar-driver-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    callHooks.studyEnter = startCollecting;
    callHooks.studyLeave = stopCollecting;

    if (kind == "paint") {
        const PanelModel panel = twoRowPanelWithThreeNotes();
        const PanelStyle style = darkPanelStyle();
        CountingCanvas canvas(style.textSize);
        for (long i = 0; i < warmUp; ++i) {
            paintOnce(canvas, panel, style);
        }
        // A paint does not pass through the study hooks, so collection is switched around the
        // whole loop, loop overhead included.
        CALLGRIND_TOGGLE_COLLECT;
        for (long i = 0; i < measured; ++i) {
            paintOnce(canvas, panel, style);
        }
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("paint: %ld measured, %lld canvas operations\n", measured,
                    static_cast<long long>(canvas.operations));
    } else {
        const bool bare = kind == "bare";
        const bool watching = kind == "steady-10";  // with 10 further accounts (input 33)
        if (!bare && !watching && kind != "gated" && kind != "steady" && kind != "save" &&
            kind != "rollover") {
            return usage();
        }
        Rig rig(bare ? StudyKind::Bare : StudyKind::Veskar, folder, watching ? 10 : 0);
        // bare, steady and steady-10 all end in steadyCall; they differ in the rig built above.
        auto one = [&] {
            if (kind == "gated") {
                rig.gatedCall();
            } else if (kind == "save") {
                rig.savingCall();
            } else if (kind == "rollover") {
                rig.rollOverCall();
            } else {
                rig.steadyCall();
            }
        };
        for (long i = 0; i < warmUp; ++i) {
            one();
        }
        // Changed between calls, not within one, so that each start has its stop. The rig's last
        // call comes after it is off again.
        collecting = true;
        for (long i = 0; i < measured; ++i) {
            one();
        }
        collecting = false;
        std::printf("%s: %ld measured\n", kind.c_str(), measured);
    }
    // Only the folder made up here is removed; one given on the command line stays with its files.
    if (argc <= 4) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
