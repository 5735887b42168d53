/*
 * Writes two plain-text listings to a stream: the inputs registered on a chart, and the host's
 * session zones. For the first, each defined slot is turned into text by helpers that switch on
 * its kind, so the kind decides which field of the default value is read. The list splitter serves
 * both the default and the item line, which keeps their numbering the same. The zone listing needs
 * no chart, as it reads the host's zone table and the input labels directly. Nothing here changes
 * the chart or keeps state between calls.
 */
#include "scenario/study_lists.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/zone_names.h"
#include "text/number_text.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The three text kinds share one name, and a kind without a case is still printed, by its number,
// so a listing never stops on it.
std::string kindName(int32_t kind) {
    switch (kind) {
        case kInputKindFloat:
            return "number (single precision)";
        case kInputKindYesNo:
            return "yes/no";
        case kInputKindWholeNumber:
            return "whole number";
        case kInputKindColour:
            return "colour";
        case kInputKindAlertSound:
            return "alert sound";
        case kInputKindList:
            return "list";
        case kInputKindDouble:
            return "number";
        case kInputKindTimeZoneIndex:
            return "time zone";
        case kInputKindTimeWithZone:
            return "time of day with time zone";
        case kInputKindText:
        case kInputKindTextAlt1:
        case kInputKindTextAlt2:
            return "text";
        default:
            return "kind " + std::to_string(kind);
    }
}

// Falls back to the bare index when it is outside the table or the entry there has a blank name.
// The name comes back in quotes and the index without, so either can stand as a JSON value.
std::string zoneText(int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < hostZones.size() &&
        hostZones[static_cast<size_t>(index)].name[0] != '\0') {
        return quoted(hostZones[static_cast<size_t>(index)].name);
    }
    return std::to_string(index);
}

// Takes the time as a fraction of a day: 0.5 gives 12:00:00.
std::string clockText(double fractionOfDay) {
    // As the study reads it.
    const TimeOfDay t = timeOfDayFromFraction(fractionOfDay);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return buffer;
}

// The default as a scenario writes the value.
std::string defaultText(const InputSlot& slot) {
    const InputValue& d = slot.defaults;
    switch (slot.kind) {
        case kInputKindYesNo:
            return d.intValue != 0 ? "true" : "false";
        case kInputKindList: {
            const std::vector<std::string> items = listItems(slot.listItems);
            const auto i = static_cast<size_t>(d.intValue);
            // An index outside the items is printed as a plain number, so it never reads past the
            // list.
            return d.intValue >= 0 && i < items.size() ? quoted(items[i])
                                                       : std::to_string(d.intValue);
        }
        case kInputKindWholeNumber:
        case kInputKindAlertSound:
            return std::to_string(d.intValue);
        case kInputKindTimeZoneIndex:
            return zoneText(d.intValue);
        case kInputKindDouble:
            return shortestNumber(d.doubleValue);
        case kInputKindFloat:
            return shortestNumber(static_cast<double>(d.floatValue));
        case kInputKindColour: {
            char buffer[16];
            const uint32_t c = d.colourValue;
            // Red sits in the lowest byte, so the bytes are written lowest first: 0x112233 becomes
            // "#332211".
            std::snprintf(buffer, sizeof buffer, "\"#%02X%02X%02X\"", c & 0xFF, (c >> 8) & 0xFF,
                          (c >> 16) & 0xFF);
            return buffer;
        }
        case kInputKindTimeWithZone:
            // The time and its zone come from separate fields of the default and are joined into
            // one JSON object.
            return "{\"time\": \"" + clockText(d.doubleValue) +
                   "\", \"zone\": " + zoneText(d.timeZone) + "}";
        case kInputKindText:
        case kInputKindTextAlt1:
        case kInputKindTextAlt2:
            return slot.defaultText && !slot.defaultText->empty() ? quoted(*slot.defaultText)
                                                                  : "\"\" (blank)";
        default:
            return "-";
    }
}

}  // namespace

// Empty pieces are kept, since an item's position is its index: "a;;b" gives three items, a
// trailing ";" adds an empty last one, and an empty text gives one empty item.
std::vector<std::string> listItems(const std::string& items) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t semi = items.find(';', start);
        out.push_back(items.substr(start, semi == std::string::npos ? semi : semi - start));
        if (semi == std::string::npos) {
            return out;
        }
        start = semi + 1;
    }
}

void printInputs(std::ostream& out, const Chart& registered) {
    out << "Inputs of the study, by number. A scenario names an input by its number or its exact "
           "label\nand writes values as the defaults are written here.\n";
    for (int32_t i = 0; i < registered.inputCount(); ++i) {
        const InputSlot& slot = registered.input(i);
        // Undefined slots are skipped but not renumbered, so the number printed stays the slot's
        // own index.
        if (!slot.defined) {
            continue;
        }
        out << '\n' << i << "  " << quoted(slot.label) << '\n';
        out << "    " << kindName(slot.kind) << ", default " << defaultText(slot);
        if (slot.hasLimits) {
            out << ", from " << shortestNumber(slot.minimum) << " to "
                << shortestNumber(slot.maximum);
        }
        out << '\n';
        if (slot.kind == kInputKindList) {
            const std::vector<std::string> items = listItems(slot.listItems);
            out << "    items:";
            for (size_t k = 0; k < items.size(); ++k) {
                out << (k == 0 ? " " : ", ") << k << ' ' << quoted(items[k]);
            }
            out << '\n';
        }
        if (slot.kind == kInputKindTimeWithZone) {
            out << "    zone: an index from 0 to " << hostZones.size() - 1
                << " or a name, see veskar-sim zones\n";
        }
    }
}

void printZones(std::ostream& out) {
    out << "Session zones of the \"" << kInputLabels[kInputSessionReset]
        << "\" input. A scenario gives the zone by index or by name,\ne.g. {\"time\": "
           "\"17:00:00\", \"zone\": \"America/Chicago\"}.\n\n";
    for (size_t i = 0; i < hostZones.size(); ++i) {
        // A zone without a name keeps its row, shown as "-", so that every index in the table is
        // listed.
        const std::string name = hostZones[i].name[0] != '\0' ? hostZones[i].name : "-";
        const std::string rule = hostZones[i].rule[0] != '\0'
                                     ? hostZones[i].rule
                                     : "(no rule: the host's time is used as it is, UTC)";
        char index[8];
        std::snprintf(index, sizeof index, "%2d", static_cast<int>(i));
        // Pads the name to 22 columns so the rules line up: the 15 characters of America/Chicago
        // get 7 spaces. A name of 22 or more gets one space, as the unsigned subtraction would
        // otherwise wrap round.
        out << index << "  " << name << std::string(name.size() < 22 ? 22 - name.size() : 1, ' ')
            << rule << '\n';
    }
}

}  // namespace korvel::veskar::sim
