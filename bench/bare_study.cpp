#include "bare_study.h"

#include <cstdio>
#include <string>

#include "platform/env.h"
#include "settings/persistent_slots.h"
#include "settings/registration.h"
#include "settings/zone_rules.h"
#include "store/state_file.h"

namespace korvel::veskar::bench {

namespace {

void writeNewest(StudyInterface& sc, int32_t output, double value) {
    double* values = sc.outputValues(&sc, output);
    // With no bars the index below would be -1, so nothing is written.
    if (values != nullptr && sc.barCount > 0) {
        values[sc.barCount - 1] = value;
    }
}

// What one call of the bare study read.
struct BareReadings {
    const char* account = nullptr;
    double balance = 0;
    HostDateTime zoneTime = 0;  // the current time in the session zone
};

// The host traffic of one call and its outputs. False for a registration or last call, which
// the caller has nothing more to do for (the last call is left to it). Inlined into both bare
// studies, so the plain one costs what it cost as one function.
[[gnu::always_inline]] inline bool bareCall(StudyInterface& sc, BareReadings& r) {
    if (sc.registrationRequested != 0) {
        registerStudy(sc);
        return false;
    }
    if (sc.lastCall != 0) {
        return false;
    }

    // Every input once; the values feed a checksum so none of the reads can be dropped.
    InputValue inputs[kInputCount];
    double sum = 0;
    for (int32_t i = 0; i < kInputCount; ++i) {
        inputs[i] = InputValue{};
        sc.getInput(&sc, i, &inputs[i]);
        sum += inputs[i].doubleValue + static_cast<double>(inputs[i].intValue);
    }
    r.account =
        inputs[kInputTradeAccount].text != nullptr && inputs[kInputTradeAccount].text[0] != '\0'
            ? inputs[kInputTradeAccount].text
            : sc.chartTradeAccount;

    TradeAccountData data{};
    const bool found = sc.getTradeAccountData(&sc, &data, r.account) != 0;
    ChartPosition position{};
    sc.getChartPosition(&sc, &position);

    auto zone = static_cast<uint32_t>(inputs[kInputSessionReset].timeZone);
    if (zone >= zoneRuleTable.size()) {
        zone = 0;
    }
    const HostDateTime current =
        sc.useAlternateDateTime != 0 ? sc.alternateDateTime : sc.currentDateTime;
    r.zoneTime = current;
    sc.convertToTimeZone(&sc, &r.zoneTime, current, zoneRuleTable[zone]);

    r.balance = found ? data.cashBalance : position.closedProfitLoss;
    writeNewest(sc, 0, r.balance + data.openProfitLoss);
    writeNewest(sc, 1, sum + position.quantity);
    writeNewest(sc, 2, static_cast<double>(r.zoneTime % 86'400'000'000));
    // The study publishes a value in every output but the two that lend the breach lines their
    // style, so the bare study writes as many, and of the study's shape: a level of one digit and
    // the targets' zeros (a host that writes the outputs out pays by their digits).
    const double level = sum > 0 ? 0 : -1;
    writeNewest(sc, kOutputDailyLevel, level);
    writeNewest(sc, kOutputDrawdownLevel, level);
    for (int32_t output = kOutputTargetState; output < kOutputCount; ++output) {
        writeNewest(sc, output, 0);
    }
    return true;
}

// The saving bare study's memory between calls.
struct Saver {
    std::string path;  // the state file's name, found at the first save
    std::string text;  // kBareSavedBytes, the balance first
    bool seen = false;
    bool dirty = false;
    double balance = 0;
    double lastSaveAt = -1e18;  // seconds of the day's clock
};

void save(StudyInterface& sc, Saver& saver, const char* account) {
    Env& env = defaultEnv();
    if (saver.path.empty()) {
        const char* data = sc.dataFolderPath != nullptr ? sc.dataFolderPath(&sc) : nullptr;
        const std::string folder = stateFolderPath(data != nullptr ? data : "");
        // As the study: without its folder nothing is saved, and the next save tries again.
        if (!env.createFolder(folder)) {
            return;
        }
        saver.path = stateFilePath(folder, account != nullptr ? account : "");
    }
    char head[64];
    const int length = std::snprintf(head, sizeof head, "last=%.6f;\n", saver.balance);
    saver.text.assign(head, length > 0 ? static_cast<size_t>(length) : 0);
    saver.text.resize(kBareSavedBytes, '#');
    // A save that did not replace the file is tried again, as the study's is.
    saver.dirty = replaceFile(env, saver.path, [&](const std::string*) {
                      return std::optional(saver.text);
                  }).result != ReplaceResult::Replaced;
}

}  // namespace

void bareStudy(StudyInterface* sc) {
    BareReadings readings;
    if (sc != nullptr) {
        bareCall(*sc, readings);
    }
}

void bareSavingStudy(StudyInterface* sc) {
    if (sc == nullptr) {
        return;
    }
    auto* saver = static_cast<Saver*>(*sc->persistentPointer(sc, kStatePointerSlot));
    BareReadings readings;
    if (!bareCall(*sc, readings)) {
        if (sc->lastCall != 0 && saver != nullptr) {
            if (saver->dirty) {
                save(*sc, *saver, sc->chartTradeAccount);
            }
            delete saver;
            sc->setPersistentPointer(sc, kStatePointerSlot, nullptr);
        }
        return;
    }
    if (saver == nullptr) {
        saver = new Saver();
        sc->setPersistentPointer(sc, kStatePointerSlot, saver);
    }
    if (!saver->seen || readings.balance != saver->balance) {
        saver->seen = true;
        saver->dirty = true;
        saver->balance = readings.balance;
    }
    const double now = static_cast<double>(readings.zoneTime / 1'000'000);
    if (saver->dirty && (now < saver->lastSaveAt || now - saver->lastSaveAt >= 5.0)) {
        save(*sc, *saver, readings.account);
        saver->lastSaveAt = now;
    }
}

const char* bareStudyName() {
    return "Bare study";
}

const char* bareSavingStudyName() {
    return "Bare study that saves";
}

int32_t bareStudyVersion() {
    return VESKAR_INTERFACE_VERSION;
}

}  // namespace korvel::veskar::bench
