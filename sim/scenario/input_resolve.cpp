/*
 * Turns an input's key and JSON value from a scenario into an InputAssignment that fits the
 * chart's input. resolveInput finds the input through findInput, then picks a reader by the slot's
 * kind; the reader checks type and range and reports bad values at their place in the JSON. The
 * chart is only read here, and applyInput does the setting later.
 */
#include "scenario/input_resolve.h"

#include <cmath>
#include <cstdio>

#include "host/host.h"
#include "host/zone_names.h"
#include "scenario/study_lists.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

namespace {

// Seventeen significant digits identify a double exactly, at the price of text such as
// 0.10000000000000001 for 0.1.
std::string numberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

void checkLimits(double value, const InputSlot& slot, const JsonPlace& place) {
    // Both limits are themselves allowed, and a slot without limits accepts any value.
    if (slot.hasLimits && (value < slot.minimum || value > slot.maximum)) {
        place.fail("a number from " + numberText(slot.minimum) + " to " + numberText(slot.maximum));
    }
}

bool parseClock(const std::string& text, int32_t& seconds) {
    // The fixed length and the two colons make the digit positions below certain, so "7:00:00" is
    // refused and needs its leading zero.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return false;
    }
    int32_t parts[3] = {0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        // The pairs start at 0, 3 and 6. "17:00:00" gives 17, 0 and 0, which is 61200 seconds.
        char hi = text[i * 3];
        char lo = text[i * 3 + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9') {
            return false;
        }
        parts[i] = (hi - '0') * 10 + (lo - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return false;
    }
    seconds = TimeOfDay(parts[0], parts[1], parts[2]).seconds;
    return true;
}

bool parseColour(const std::string& text, uint32_t& colour) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    // Six hex digits fill 24 bits, so the shifts can't overflow.
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        rgb = rgb * 16 + digit;
    }
    // #RRGGBB to the host's 0x00BBGGRR.
    colour = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

// A zone of the host's list, by index or name; only indexes the study has a rule for.
int32_t readZone(const nlohmann::json& value, const JsonPlace& place) {
    const auto count = static_cast<int64_t>(hostZones.size());
    const std::string expected = "a zone index from 0 to " + std::to_string(count - 1) +
                                 " or a zone name such as \"America/Chicago\" (veskar-sim "
                                 "zones lists them)";
    if (value.is_string()) {
        const int32_t index = zoneIndexByNameOrAlias(value.get<std::string>());
        // A name must also lead to an index inside hostZones; one beyond the list is refused like
        // an unknown name.
        if (index < 0 || index >= count) {
            place.fail(expected + ", " + unknownZoneText(value.get<std::string>()));
        }
        return index;
    }
    if (!value.is_number()) {
        place.fail(expected);
    }
    const double d = value.get<double>();
    // The value is checked as a double before the cast, because converting one out of int32_t's
    // range is undefined. 3.0 passes as 3, while 3.5 and -1 fail.
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= static_cast<double>(count)) {
        place.fail(expected + ", not " + value.dump());
    }
    return static_cast<int32_t>(d);
}

// An item of a list input: its index or its text.
int32_t readListItem(const nlohmann::json& value, const InputSlot& slot, const JsonPlace& place) {
    std::vector<std::string> items = listItems(slot.listItems);
    std::string expected =
        "a list index from 0 to " + std::to_string(items.size() - 1) + " or one of the items";
    for (const std::string& item : items) {
        expected += " \"" + item + "\"";
    }
    if (value.is_string()) {
        int32_t index = -1;
        // The text must match an item exactly, case included. The loop doesn't stop at a match, so
        // of two equal items the later index is taken.
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == value.get<std::string>()) {
                index = static_cast<int32_t>(i);
            }
        }
        if (index < 0) {
            place.fail(expected);
        }
        return index;
    }
    if (!value.is_number()) {
        place.fail(expected);
    }
    double d = value.get<double>();
    // As with zones, the range is checked before the cast: of three items, 2 passes and 3 fails.
    if (std::trunc(d) != d || d < 0 || d >= static_cast<double>(items.size())) {
        place.fail(expected);
    }
    return static_cast<int32_t>(d);
}

// A whole number, an alert sound or a time-zone index, within the input's limits or its kind's.
int32_t readWholeNumberInput(const nlohmann::json& value, const InputSlot& slot,
                             const JsonPlace& place) {
    // Fractional limits are rounded inwards, so that no accepted whole number lies outside them:
    // 0.5 to 9.5 allows 1 to 9.
    int64_t lo = slot.hasLimits ? static_cast<int64_t>(std::ceil(slot.minimum)) : 0;
    int64_t hi = slot.hasLimits ? static_cast<int64_t>(std::floor(slot.maximum))
                                : (slot.kind == kInputKindWholeNumber ? 2147483647 : 1000);
    // Without limits a whole number may be negative, while the other kinds read here start at 0
    // and end at 1000.
    if (slot.kind == kInputKindWholeNumber && !slot.hasLimits) {
        lo = -2147483647;
    }
    return readInteger(value, place, lo, hi);
}

float readFloatInput(const nlohmann::json& value, const InputSlot& slot, const JsonPlace& place) {
    double d = readNumber(value, place);
    // Just under the largest float, about 3.4028e38. The check precedes the cast, which would be
    // undefined for a larger value.
    if (std::fabs(d) > 3.4e38) {
        place.fail("a number in single-precision range");
    }
    // The limits are compared with the double as written, before rounding to float could move it
    // across one.
    checkLimits(d, slot, place);
    return static_cast<float>(d);
}

// {"time": "17:00:00", "zone": ...}: the time as a fraction of a day, and the zone when given.
void readTimeInput(const nlohmann::json& value, const JsonPlace& place, InputAssignment& a) {
    const char* expected =
        "a time of day with zone like {\"time\": \"17:00:00\", \"zone\": "
        "\"America/Chicago\"}";
    if (!value.is_object()) {
        place.fail(expected);
    }
    // Other keys are refused, so a misspelled "zone" is reported instead of silently leaving the
    // zone as it was.
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "time" && it.key() != "zone") {
            place.member(it.key()).fail("only \"time\" and \"zone\"");
        }
    }
    int32_t seconds = 0;
    // The order matters: at() throws on a missing key and get<std::string>() on another type, so
    // both are tested first.
    if (!value.contains("time") || !value.at("time").is_string() ||
        !parseClock(value.at("time").get<std::string>(), seconds)) {
        place.member("time").fail("a time of day \"HH:MM:SS\" from 00:00:00 to 23:59:59");
    }
    a.setter = InputSetter::Time;
    a.doubleValue = TimeOfDay{seconds}.fractionOfDay();
    // Without "zone" a.zone stays empty, which applyInput takes as keeping the chart's own.
    if (value.contains("zone")) {
        a.zone = readZone(value.at("zone"), place.member("zone"));
    }
}

}  // namespace

int32_t findInput(const Chart& chart, const std::string& key, const JsonPlace& place) {
    // At most five digits, so std::stoi can't overflow. A longer run of digits is looked up as a
    // label.
    bool digits = !key.empty() && key.size() < 6;
    for (char c : key) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (digits) {
        int32_t index = std::stoi(key);
        // The count is tested first, so input() isn't asked for an index past the end. A short
        // numeric key that finds no defined input fails here and is not tried as a label.
        if (index < chart.inputCount() && chart.input(index).defined) {
            return index;
        }
        place.fail("an input number from 0 to " + std::to_string(chart.inputCount() - 1) +
                   " or an exact input label");
    }
    int32_t index = chart.inputByLabel(key);
    if (index < 0) {
        place.fail("an input number or an exact input label (no input is labelled \"" + key +
                   "\")");
    }
    return index;
}

InputAssignment resolveInput(const Chart& chart, const std::string& key,
                             const nlohmann::json& value, const JsonPlace& keyPlace) {
    InputAssignment a;
    // The index comes first, since the slot and the place named in later errors both depend on it.
    a.index = findInput(chart, key, keyPlace);
    const InputSlot& slot = chart.input(a.index);
    const JsonPlace place =
        keyPlace.about("input " + std::to_string(a.index) + " \"" + slot.label + "\"");
    switch (slot.kind) {
        case kInputKindYesNo:
            a.setter = InputSetter::Int;
            // Yes/no and list inputs travel as integers, 1 or 0 and the item's index, through the
            // same setter as whole numbers.
            a.intValue = readBool(value, place) ? 1 : 0;
            break;
        case kInputKindList:
            a.setter = InputSetter::Int;
            a.intValue = readListItem(value, slot, place);
            break;
        case kInputKindWholeNumber:
        case kInputKindAlertSound:
        case kInputKindTimeZoneIndex:
            a.setter = InputSetter::Int;
            a.intValue = readWholeNumberInput(value, slot, place);
            break;
        case kInputKindDouble:
            a.setter = InputSetter::Double;
            a.doubleValue = readNumber(value, place);
            checkLimits(a.doubleValue, slot, place);
            break;
        case kInputKindFloat:
            a.setter = InputSetter::Float;
            a.floatValue = readFloatInput(value, slot, place);
            break;
        case kInputKindColour:
            a.setter = InputSetter::Colour;
            // The type is tested before get<std::string>(), which throws on anything but a string.
            if (!value.is_string() || !parseColour(value.get<std::string>(), a.colour)) {
                place.fail("a colour \"#RRGGBB\"");
            }
            break;
        case kInputKindText:
        case kInputKindTextAlt1:
        case kInputKindTextAlt2:
            a.setter = InputSetter::Text;
            a.text = readOptionalText(value, place);
            break;
        case kInputKindTimeWithZone:
            readTimeInput(value, place, a);
            break;
        // A kind without a case above is reported by its number, so a new kind needs a case here
        // and, if its value type is new, a setter in applyInput.
        default:
            place.fail("no value: input kind " + std::to_string(slot.kind) +
                       " cannot be set from a scenario");
    }
    return a;
}

}  // namespace korvel::veskar::sim
