/*
 * Turns JSON values of unknown type into checked C++ values, stopping at the first mismatch with a
 * ScenarioError that names the file and JSON path. Each reader tests the value's type before
 * converting it and hands a failure to JsonPlace::fail, which throws, so the code after a check
 * sees only a valid value. Callers go down with member and index as they go down the value, which
 * keeps the path in a message in step with the data.
 */
#include "scenario/json_fields.h"

#include <cmath>

#include "host/host.h"
#include "text/scenario_error.h"

namespace korvel::veskar::sim {

namespace {

bool isIdentifier(const std::string& key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) {
        return false;
    }
    for (char c : key) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

// An identifier key is joined with a dot, or stands alone at the root; other keys go in brackets,
// quoted and escaped. "inputs" at the root gives inputs, and "4" below it gives inputs["4"], since
// a leading digit makes it no identifier.
JsonPlace JsonPlace::member(const std::string& key) const {
    if (isIdentifier(key)) {
        return {file, path.empty() ? key : path + "." + key, subject};
    }
    return {file, path + "[" + quoted(key) + "]", subject};
}

JsonPlace JsonPlace::index(size_t i) const {
    return {file, path + "[" + std::to_string(i) + "]", subject};
}

void JsonPlace::fail(const std::string& expected) const {
    throw ScenarioError(file, path,
                        (subject.empty() ? "" : subject + ": ") + "expected " + expected);
}

double readNumber(const nlohmann::json& value, const JsonPlace& place) {
    if (!value.is_number()) {
        place.fail("a number");
    }
    double d = value.get<double>();
    if (!std::isfinite(d)) {
        place.fail("a finite number");
    }
    return d;
}

int32_t readInteger(const nlohmann::json& value, const JsonPlace& place, int64_t minimum,
                    int64_t maximum) {
    std::string range =
        "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    if (!value.is_number()) {
        place.fail(range);
    }
    // Going through double lets 3.0 pass as 3, while 3.5 fails the trunc test. The limits must lie
    // within int32_t, or the cast at the end could overflow.
    double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || d < static_cast<double>(minimum) ||
        d > static_cast<double>(maximum)) {
        place.fail(range);
    }
    return static_cast<int32_t>(d);
}

bool readBool(const nlohmann::json& value, const JsonPlace& place) {
    if (!value.is_boolean()) {
        place.fail("true or false");
    }
    return value.get<bool>();
}

std::string readString(const nlohmann::json& value, const JsonPlace& place) {
    if (!value.is_string()) {
        place.fail("a text");
    }
    return value.get<std::string>();
}

std::optional<std::string> readOptionalText(const nlohmann::json& value, const JsonPlace& place) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        place.fail("a text or null");
    }
    return value.get<std::string>();
}

HostDateTime readDateTime(const nlohmann::json& value, const JsonPlace& place) {
    HostDateTime out = 0;
    // The type test must come first: get<std::string> on another type throws the library's own
    // error, which has no place.
    if (!value.is_string() || !parseIsoDateTime(value.get<std::string>(), out)) {
        place.fail(
            "a UTC date-time like \"2024-01-02T15:04:05Z\" (fractions of a second allowed, "
            "\"2024-01-02T15:04:05.250Z\")");
    }
    return out;
}

int64_t readAdvance(const nlohmann::json& value, const JsonPlace& place) {
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
        value.get<double>() > 1e9) {
        place.fail("a number of seconds from 0 to 1e9");
    }
    // 0.25 becomes 250000, and the upper limit of 1e9 seconds gives 1e15 microseconds, well inside
    // int64_t. Rounding keeps a product just under a whole microsecond from losing one.
    return std::llround(value.get<double>() * 1e6);
}

const nlohmann::json& requireObject(const nlohmann::json& value, const JsonPlace& place) {
    if (!value.is_object()) {
        place.fail("an object");
    }
    return value;
}

void checkMembers(const nlohmann::json& object, const JsonPlace& place,
                  std::initializer_list<const char*> allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* name : allowed) {
            if (it.key() == name) {
                known = true;
                break;
            }
        }
        if (!known) {
            // The list of names is put together only once a member is refused.
            std::string list;
            for (const char* name : allowed) {
                list += list.empty() ? "" : ", ";
                list += name;
            }
            place.member(it.key()).fail("a known field (one of: " + list + ")");
        }
    }
}

}  // namespace korvel::veskar::sim
