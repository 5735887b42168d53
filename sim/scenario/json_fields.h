// Typed reads of scenario JSON values; each throws a ScenarioError naming the path on a mismatch.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "study_interface.h"

namespace korvel::veskar::sim {

// Where a value sits: the file for error lines and its JSON path, and what the value is for
// when the path alone does not say it (e.g. input 13 "Warning at % of limit used").
struct JsonPlace {
    JsonPlace(std::string inFile, std::string inPath, std::string inSubject = {})
        : file(std::move(inFile)), path(std::move(inPath)), subject(std::move(inSubject)) {}

    std::string file;
    std::string path;
    std::string subject;

    JsonPlace member(const std::string& key) const;
    JsonPlace index(size_t i) const;
    JsonPlace about(const std::string& what) const { return {file, path, what}; }
    [[noreturn]] void fail(const std::string& expected) const;
};

double readNumber(const nlohmann::json& value, const JsonPlace& place);
int32_t readInteger(const nlohmann::json& value, const JsonPlace& place, int64_t minimum,
                    int64_t maximum);
bool readBool(const nlohmann::json& value, const JsonPlace& place);
std::string readString(const nlohmann::json& value, const JsonPlace& place);
// A text, or null for none.
std::optional<std::string> readOptionalText(const nlohmann::json& value, const JsonPlace& place);
HostDateTime readDateTime(const nlohmann::json& value, const JsonPlace& place);
// Seconds (fractions allowed, not negative) as microseconds.
int64_t readAdvance(const nlohmann::json& value, const JsonPlace& place);
const nlohmann::json& requireObject(const nlohmann::json& value, const JsonPlace& place);
// Fails on the first member not in the list.
void checkMembers(const nlohmann::json& object, const JsonPlace& place,
                  std::initializer_list<const char*> allowed);

}  // namespace korvel::veskar::sim
