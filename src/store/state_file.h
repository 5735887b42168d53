// The per-account state file under the host's data folder.
#pragma once

#include <string>

struct StudyInterface;

namespace korvel::veskar {

struct InstanceState;

inline constexpr const char* kStateFolderName = "KorvelVeskar";

std::string accountFileStem(const std::string& account);
std::string stateFolderPath(StudyInterface& sc);
std::string stateFilePath(StudyInterface& sc, const std::string& account);

void loadStoredValues(StudyInterface& sc, InstanceState& state);
void saveStoredValues(StudyInterface& sc, InstanceState& state);
void resetStoredValuesAndFile(StudyInterface& sc, InstanceState& state);

}  // namespace korvel::veskar
