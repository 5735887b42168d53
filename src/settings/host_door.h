// The study's one door to the host record for inputs, log lines and alerts. The members the
// seam lets a host leave NULL (getInput, setInputInt, dataFolderPath) are checked here and
// nowhere else; every other member is called as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/log_line.h"
#include "interface/study_interface.h"
#include "settings/registration.h"

namespace korvel::veskar {

struct HostDoor {
    StudyInterface& sc;  // the host's record of this instance, valid during the call

    // Kind 0 and zero values when the host has no getInput or does not know the input.
    InputValue input(Input index) const {
        InputValue value{};
        if (sc.getInput != nullptr) {
            sc.getInput(&sc, index, &value);
        }
        return value;
    }
    int32_t inputInt(Input index) const { return input(index).intValue; }
    bool inputYes(Input index) const { return input(index).intValue != 0; }
    // Sets a yes/no input back to No; a host that lets the study write no input keeps it.
    void turnOff(Input index) const {
        if (sc.setInputInt != nullptr) {
            sc.setInputInt(&sc, index, 0);
        }
    }
    // "" when the host names no data folder.
    const char* dataFolder() const {
        const char* folder = sc.dataFolderPath != nullptr ? sc.dataFolderPath(&sc) : nullptr;
        return folder != nullptr ? folder : "";
    }
    // Every line and alert text goes to the host as one line (withControlBytesEscaped).
    void log(const char* line) const { sendLine(line); }
    void log(const std::string& line) const { sendLine(line); }
    void alert(int32_t sound, const std::string& text) const {
        if (holdsControlByte(text)) {
            sc.raiseAlert(&sc, sound, withControlBytesEscaped(text).c_str(), 0);
        } else {
            sc.raiseAlert(&sc, sound, text.c_str(), 0);
        }
    }
    // A sink that writes into this instance's Message Log; valid while the record is.
    LogSink logSink() const { return LogSink{&writeLogLine, &sc}; }

  private:
    // `line` ends with a NUL byte after its last byte, as both callers' texts do.
    void sendLine(std::string_view line) const {
        if (holdsControlByte(line)) {
            sc.addMessageLogLine(&sc, withControlBytesEscaped(line).c_str(), 0);
        } else {
            sc.addMessageLogLine(&sc, line.data(), 0);
        }
    }
    static void writeLogLine(void* context, const std::string& line) {
        HostDoor{*static_cast<StudyInterface*>(context)}.log(line);
    }
};

}  // namespace korvel::veskar
