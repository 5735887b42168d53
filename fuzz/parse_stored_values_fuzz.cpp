// Parsing a state file must never crash, must leave the output alone when it rejects,
// and everything it accepts must survive a write and a second read (in a file that several
// charts write whole; in a lone chart's file but for the times only a shared file holds).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/stored_values.h"

namespace {

using korvel::veskar::RuleId;
using korvel::veskar::SessionStartSource;
using korvel::veskar::StoredValues;

StoredValues distinctiveRecord() {
    StoredValues v;
    v.account = "fuzz-sentinel";
    v.initialised = true;
    v.tradeDay = -424242;
    v.accountSize = 1.25;
    v.accountSizeFromBalance = true;
    v.sessionStartBalance = 2.25;
    v.sessionStartEquity = 3.25;
    v.sessionStartSource = SessionStartSource::Estimated;
    v.manualStartBalance = 4.25;
    v.highestEquity = 5.25;
    v.highestClose = 6.25;
    v.lastBalance = 7.25;
    v.ledgerInitialised = true;
    v.ledgerBase = 8.25;
    v.ledgerCumulative = 9.25;
    v.levelAlerted[RuleId::DailyLoss] = 3;
    v.levelAlerted[RuleId::Drawdown] = 2;
    return v;
}

// Money comes back bit for bit while its millionths fit well inside a double's mantissa
// (below 2^51 millionths). Above that, multiplying by a million and rounding halves away
// from zero may move the figure by a millionth or so per write, and figures at the very
// top of the 64-bit range have no text at all and are written as zero.
bool moneyComesBack(double parsed, double again) {
    if (std::fabs(parsed) < 2251799813.685248) {
        return again == parsed;
    }
    if (korvel::veskar::formatMicroUnits(parsed) == "0") {
        return again == 0;
    }
    return std::fabs(again - parsed) <= 1e-15 * std::fabs(parsed) + 4e-6;
}

bool sameRecord(const StoredValues& parsed, StoredValues again) {
    double StoredValues::*const money[] = {
        &StoredValues::accountSize,        &StoredValues::sessionStartBalance,
        &StoredValues::sessionStartEquity, &StoredValues::manualStartBalance,
        &StoredValues::highestEquity,      &StoredValues::highestClose,
        &StoredValues::lastBalance,        &StoredValues::ledgerBase,
        &StoredValues::ledgerCumulative,
    };
    for (auto field : money) {
        if (!moneyComesBack(parsed.*field, again.*field)) {
            return false;
        }
        again.*field = parsed.*field;
    }
    return again == parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Viewed in place: the fuzzer's buffer ends exactly at size, so any over-read is reported.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const StoredValues sentinel = distinctiveRecord();

    StoredValues parsed = sentinel;
    if (!korvel::veskar::parseStoredValues(input, parsed)) {
        if (!(parsed == sentinel)) {
            std::abort();
        }
        return 0;
    }

    // As a file that several charts write: every value comes back.
    const std::string shared = korvel::veskar::serializeStoredGroups({parsed}, true);
    StoredValues again = sentinel;
    if (!korvel::veskar::parseStoredValues(shared, again) || !sameRecord(parsed, again)) {
        std::abort();
    }
    // As a chart alone writes it: all but the times that tell several charts' saves apart.
    const std::string alone = korvel::veskar::serializeStoredValues(parsed);
    StoredValues lone = sentinel;
    StoredValues expected = parsed;
    expected.lastAt = 0;
    expected.closeAt = 0;
    if (!korvel::veskar::parseStoredValues(alone, lone) || !sameRecord(expected, lone)) {
        std::abort();
    }
    return 0;
}
