// Arbitrary bytes as a state file, loaded and saved through the host: never a crash, a rejected
// file is reported and starts fresh, and the file is replaced only by a whole valid record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/instance_state.h"
#include "host/store_access.h"
#include "sim/host/host.h"
#include "store/state_file.h"
#include "store/stored_values.h"

namespace {

namespace fs = std::filesystem;
using korvel::veskar::InstanceState;
using korvel::veskar::StoredValues;

const std::string kAccount = "TR-55021";
constexpr size_t kReadLimit = 65536;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Rig {
    Rig() {
        // A memory file system where there is one: every save flushes to disk.
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        folder = base / ("veskar-fuzz-" + std::to_string(getpid()));
        fs::create_directories(folder / "KorvelVeskar");
        host.dataFolder = folder.string();
        stateFile = folder / "KorvelVeskar" / (kAccount + ".state");
    }
    ~Rig() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    korvel::veskar::sim::Host host;
    korvel::veskar::sim::Chart& chart = host.addChart();
    fs::path folder;
    fs::path stateFile;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(rig.stateFile, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    rig.host.clearRecords();
    StudyInterface& sc = rig.chart.sc();

    InstanceState state;
    state.currentAccount = kAccount;
    korvel::veskar::loadStoredValues(korvel::veskar::storeAccessOf(sc), state);

    // Only the first 64 KiB are read.
    StoredValues expected;
    const bool accepted =
        korvel::veskar::parseStoredValues(bytes.substr(0, kReadLimit), expected) &&
        expected.account == kAccount;
    const auto lines = rig.host.messagesOf(rig.chart.index());
    if (accepted) {
        check(lines.empty());
        check(state.stored == expected);
    } else {
        check(lines.size() == 1);
        check(lines[0] ==
              "Veskar | " + kAccount + " | stored values could not be read, starting fresh");
        StoredValues fresh;
        fresh.account = kAccount;
        check(state.stored == fresh);
    }
    check(state.storedLoaded && !state.dirty);

    // The loaded values as they are: a record that was never set up writes nothing.
    korvel::veskar::saveStoredValues(korvel::veskar::storeAccessOf(sc), state);
    StoredValues onDisk;
    if (!state.stored.initialised) {
        check(fileText(rig.stateFile) == bytes);
    } else {
        check(korvel::veskar::parseStoredValues(fileText(rig.stateFile), onDisk));
        check(onDisk.account == kAccount && onDisk.initialised);
    }

    // A set-up record always replaces whatever is there with a valid file.
    state.stored.initialised = true;
    korvel::veskar::saveStoredValues(korvel::veskar::storeAccessOf(sc), state);
    check(korvel::veskar::parseStoredValues(fileText(rig.stateFile), onDisk));
    check(onDisk.account == kAccount && onDisk.initialised);
    return 0;
}
