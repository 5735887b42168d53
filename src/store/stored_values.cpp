#include "store/stored_values.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

namespace korvel::veskar {

namespace {

// Written by hand: the text format must not depend on the process locale.
std::string integerText(int64_t value) {
    char digits[24];
    std::size_t count = 0;
    // Work on the magnitude as unsigned so that the lowest int64 has a magnitude too.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::string text;
    text.reserve(count + 1);
    if (value < 0) {
        text.push_back('-');
    }
    while (count > 0) {
        text.push_back(digits[--count]);
    }
    return text;
}

bool isSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

constexpr double microUnitsPerUnit = 1000000.0;

// Optional: absent in a file without a reset, and unknown to builds from before it.
constexpr std::string_view kResetCountKey = "resets";
constexpr int64_t kResetCountLimit = 1000000000;

// Keys in file order; the index is used while parsing.
constexpr std::array<std::string_view, 18> fileKeys = {
    "v",      "acc", "init", "day",  "size",    "sizebal", "dsb",    "dse", "dss",
    "manual", "heq", "hcl",  "last", "ledinit", "ledbase", "ledcum", "rd",  "rdd",
};

enum KeyIndex : std::size_t {
    kVersion,
    kAccount,
    kInit,
    kDay,
    kSize,
    kSizeBal,
    kDsb,
    kDse,
    kDss,
    kManual,
    kHeq,
    kHcl,
    kLast,
    kLedInit,
    kLedBase,
    kLedCum,
    kRd,
    kRdd,
};

void appendEntry(std::string& text, std::string_view key, std::string_view value) {
    text.append(key);
    text.push_back('=');
    text.append(value);
    text.append(";\n");
}

std::string_view flagText(bool value) {
    return value ? "1" : "0";
}

bool parseBoundedInt32(std::string_view text, int32_t minimum, int32_t maximum, int32_t& out) {
    int64_t value = 0;
    if (!parseStoredInteger(text, minimum, maximum, value)) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

void resetStoredValues(StoredValues& values) {
    values = StoredValues{};
}

std::string serializeStoredValues(const StoredValues& values) {
    std::string text;
    text.reserve(320 + values.account.size() * 3);
    appendEntry(text, fileKeys[kVersion], "1");
    appendEntry(text, fileKeys[kAccount], escapeStoredText(values.account));
    appendEntry(text, fileKeys[kInit], flagText(values.initialised));
    appendEntry(text, fileKeys[kDay], integerText(values.tradeDay));
    appendEntry(text, fileKeys[kSize], formatMicroUnits(values.accountSize));
    appendEntry(text, fileKeys[kSizeBal], flagText(values.accountSizeFromBalance));
    appendEntry(text, fileKeys[kDsb], formatMicroUnits(values.sessionStartBalance));
    appendEntry(text, fileKeys[kDse], formatMicroUnits(values.sessionStartEquity));
    appendEntry(text, fileKeys[kDss], integerText(values.sessionStartSource));
    appendEntry(text, fileKeys[kManual], formatMicroUnits(values.manualStartBalance));
    appendEntry(text, fileKeys[kHeq], formatMicroUnits(values.highestEquity));
    appendEntry(text, fileKeys[kHcl], formatMicroUnits(values.highestClose));
    appendEntry(text, fileKeys[kLast], formatMicroUnits(values.lastBalance));
    appendEntry(text, fileKeys[kLedInit], flagText(values.ledgerInitialised));
    appendEntry(text, fileKeys[kLedBase], formatMicroUnits(values.ledgerBase));
    appendEntry(text, fileKeys[kLedCum], formatMicroUnits(values.ledgerCumulative));
    appendEntry(text, fileKeys[kRd], integerText(values.dailyLevelAlerted));
    appendEntry(text, fileKeys[kRdd], integerText(values.drawdownLevelAlerted));
    if (values.resetCount > 0) {
        appendEntry(text, kResetCountKey, integerText(values.resetCount));
    }
    return text;
}

bool parseStoredValues(std::string_view text, StoredValues& out) {
    // Only the known keys are remembered; unknown keys would be ignored anyway.
    std::array<std::optional<std::string_view>, fileKeys.size()> found{};
    std::optional<std::string_view> resets;

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view segment = text.substr(start, end - start);
        start = end + 1;

        std::size_t skip = 0;
        while (skip < segment.size() &&
               (segment[skip] == '\n' || segment[skip] == '\r' || segment[skip] == ' ')) {
            ++skip;
        }
        segment.remove_prefix(skip);
        if (segment.empty()) {
            continue;
        }
        const std::size_t equals = segment.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return false;
        }
        const std::string_view key = segment.substr(0, equals);
        const std::string_view value = segment.substr(equals + 1);
        if (key == kResetCountKey) {
            resets = value;
        }
        for (std::size_t i = 0; i < fileKeys.size(); ++i) {
            if (fileKeys[i] == key) {
                found[i] = value;
                break;
            }
        }
    }

    for (const auto& entry : found) {
        if (!entry) {
            return false;
        }
    }

    int64_t version = 0;
    if (!parseStoredInteger(*found[kVersion], std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max(), version) ||
        version != 1) {
        return false;
    }

    StoredValues parsed;
    if (!unescapeStoredText(*found[kAccount], parsed.account)) {
        return false;
    }
    const bool ok = parseStoredFlag(*found[kInit], parsed.initialised) &&
                    parseStoredInteger(*found[kDay], -100000000, 100000000, parsed.tradeDay) &&
                    parseMicroUnits(*found[kSize], parsed.accountSize) &&
                    parseStoredFlag(*found[kSizeBal], parsed.accountSizeFromBalance) &&
                    parseMicroUnits(*found[kDsb], parsed.sessionStartBalance) &&
                    parseMicroUnits(*found[kDse], parsed.sessionStartEquity) &&
                    parseBoundedInt32(*found[kDss], 0, 3, parsed.sessionStartSource) &&
                    parseMicroUnits(*found[kManual], parsed.manualStartBalance) &&
                    parseMicroUnits(*found[kHeq], parsed.highestEquity) &&
                    parseMicroUnits(*found[kHcl], parsed.highestClose) &&
                    parseMicroUnits(*found[kLast], parsed.lastBalance) &&
                    parseStoredFlag(*found[kLedInit], parsed.ledgerInitialised) &&
                    parseMicroUnits(*found[kLedBase], parsed.ledgerBase) &&
                    parseMicroUnits(*found[kLedCum], parsed.ledgerCumulative) &&
                    parseBoundedInt32(*found[kRd], 0, 3, parsed.dailyLevelAlerted) &&
                    parseBoundedInt32(*found[kRdd], 0, 3, parsed.drawdownLevelAlerted);
    if (!ok || (resets && !parseStoredInteger(*resets, 0, kResetCountLimit, parsed.resetCount))) {
        return false;
    }
    out = std::move(parsed);
    return true;
}

void mergeStoredValues(StoredValues& own, const StoredValues& fromFile) {
    if (!fromFile.initialised || fromFile.account != own.account) {
        return;
    }
    // Values from before a reset that the other side has not seen are never folded in: the
    // reset record is taken as it is, and an older record is written over.
    if (fromFile.resetCount != own.resetCount) {
        if (fromFile.resetCount > own.resetCount) {
            own = fromFile;
        }
        return;
    }
    // Written so that a NaN on either side keeps the instance's value.
    if (fromFile.highestEquity > own.highestEquity) {
        own.highestEquity = fromFile.highestEquity;
    }
    if (fromFile.highestClose > own.highestClose) {
        own.highestClose = fromFile.highestClose;
    }
    // A record of a later trade day is newer than ours in everything the day scopes: saving
    // ours over it would bring back an old day, a second roll-over and a wrong baseline.
    if (fromFile.tradeDay > own.tradeDay) {
        own.tradeDay = fromFile.tradeDay;
        own.sessionStartBalance = fromFile.sessionStartBalance;
        own.sessionStartEquity = fromFile.sessionStartEquity;
        own.sessionStartSource = fromFile.sessionStartSource;
        own.manualStartBalance = fromFile.manualStartBalance;
        own.dailyLevelAlerted = fromFile.dailyLevelAlerted;
        own.drawdownLevelAlerted = fromFile.drawdownLevelAlerted;
    } else if (fromFile.tradeDay == own.tradeDay) {
        if (fromFile.dailyLevelAlerted > own.dailyLevelAlerted) {
            own.dailyLevelAlerted = fromFile.dailyLevelAlerted;
        }
        if (fromFile.drawdownLevelAlerted > own.drawdownLevelAlerted) {
            own.drawdownLevelAlerted = fromFile.drawdownLevelAlerted;
        }
    }
}

std::string escapeStoredText(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x1F || byte == '%' || byte == ';' || byte == '=' || byte == 0x7F) {
            escaped.push_back('%');
            escaped.push_back(hexDigits[byte >> 4]);
            escaped.push_back(hexDigits[byte & 0x0F]);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

bool unescapeStoredText(std::string_view text, std::string& out) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain.push_back(text[i]);
            continue;
        }
        if (text.size() - i < 3) {
            return false;
        }
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        plain.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + low)));
        i += 2;
    }
    out = std::move(plain);
    return true;
}

std::string formatMicroUnits(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    const double micro = std::round(value * microUnitsPerUnit);
    // 2^63 is exact as a double; anything at or beyond it (or below -2^63) has no int64.
    constexpr double limit = 9223372036854775808.0;
    if (!(micro >= -limit && micro < limit)) {
        return "0";
    }
    return integerText(static_cast<int64_t>(micro));
}

bool parseMicroUnits(std::string_view text, double& out) {
    int64_t micro = 0;
    if (!parseStoredInteger(text, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max(), micro)) {
        return false;
    }
    out = static_cast<double>(micro) / microUnitsPerUnit;
    return true;
}

bool parseStoredFlag(std::string_view text, bool& out) {
    if (text == "0") {
        out = false;
        return true;
    }
    if (text == "1") {
        out = true;
        return true;
    }
    return false;
}

bool parseStoredInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out) {
    std::size_t i = 0;
    while (i < text.size() && isSpaceByte(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    // The magnitude may reach 2^63 for the lowest int64.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    const int64_t value =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (value < minimum || value > maximum) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace korvel::veskar
