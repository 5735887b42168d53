/*
 * Makes the host requests of one study call and does almost no work of its own. Registration and
 * the last call are answered first and end the call early. Otherwise the inputs, account, position
 * and converted time are fetched through the function pointers in the host's record, and the
 * results are folded into three output values.
 */
#include "bare_study.h"

#include "settings/registration.h"
#include "settings/zone_rules.h"

namespace korvel::veskar::bench {

namespace {

void writeNewest(StudyInterface& sc, int32_t output, double value) {
    double* values = sc.outputValues(&sc, output);
    // With no bars the index below would be -1, so nothing is written.
    if (values != nullptr && sc.barCount > 0) {
        values[sc.barCount - 1] = value;
    }
}

}  // namespace

void bareStudy(StudyInterface* sc) {
    if (sc == nullptr) {
        return;
    }
    if (sc->registrationRequested != 0) {
        registerStudy(*sc);
        return;
    }
    if (sc->lastCall != 0) {
        return;
    }

    // Every input once; the values feed a checksum so none of the reads can be dropped.
    InputValue inputs[kInputCount];
    double sum = 0;
    for (int32_t i = 0; i < kInputCount; ++i) {
        inputs[i] = InputValue{};
        sc->getInput(sc, i, &inputs[i]);
        sum += inputs[i].doubleValue + static_cast<double>(inputs[i].intValue);
    }
    const char* account =
        inputs[kInputTradeAccount].text != nullptr && inputs[kInputTradeAccount].text[0] != '\0'
            ? inputs[kInputTradeAccount].text
            : sc->chartTradeAccount;

    TradeAccountData data{};
    const bool found = sc->getTradeAccountData(sc, &data, account) != 0;
    ChartPosition position{};
    sc->getChartPosition(sc, &position);

    auto zone = static_cast<uint32_t>(inputs[kInputSessionReset].timeZone);
    // The cast to unsigned lets one comparison catch both ends: -1 becomes 4294967295 and falls
    // back to zone 0, like an index past the table.
    if (zone >= zoneRuleTable.size()) {
        zone = 0;
    }
    const HostDateTime current =
        sc->useAlternateDateTime != 0 ? sc->alternateDateTime : sc->currentDateTime;
    HostDateTime converted = current;
    sc->convertToTimeZone(sc, &converted, current, zoneRuleTable[zone]);

    const double balance = found ? data.cashBalance : position.closedProfitLoss;
    writeNewest(*sc, 0, balance + data.openProfitLoss);
    writeNewest(*sc, 1, sum + position.quantity);
    // Times are in microseconds, so the remainder by one day is the time of day: 17:00 gives
    // 61,200,000,000.
    writeNewest(*sc, 2, static_cast<double>(converted % 86'400'000'000));
}

const char* bareStudyName() {
    return "Bare study";
}

int32_t bareStudyVersion() {
    return VESKAR_INTERFACE_VERSION;
}

}  // namespace korvel::veskar::bench
