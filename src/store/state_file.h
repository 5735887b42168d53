// The per-account state file under the host's data folder.
#pragma once

#include <cstdint>
#include <string>

#include "format/log_line.h"
#include "interface/vocabulary.h"
#include "platform/env.h"
#include "store/stored_values.h"

namespace korvel::veskar {

// One chart's hold on an account's stored values: what the state file functions read and
// write. The per-instance state is one of these.
struct AccountStore {
    std::string currentAccount;
    bool storedLoaded = false;
    StoredValues stored;
    bool dirty = false;         // changed since the last save that succeeded
    bool saveCollided = false;  // the last save met another writer: tried again next call
    std::string lastProblem;    // the last problem logged, so each is logged once
    // The file as this chart last read or wrote it: a file found otherwise at a save was written
    // by another chart, and from then on the file is written as a shared one.
    uint64_t knownText = 0;
    bool sharedFile = false;
};

// What the store needs of its surroundings: the folder its files live in and where it reports a
// problem. The host layer fills it; the store itself never calls the host.
struct StoreAccess {
    std::string folder;  // stateFolderPath() of the host's data folder
    LogSink log;
    FileNames names = kSystemFileNames;  // how the folder's file system tells names apart
    Env* env = &defaultEnv();            // the file calls: the system's, or a test's
};

std::string accountFileStem(const std::string& account);
// CON, PRN, AUX, NUL, COM0-COM9 and LPT0-LPT9 in any letter case: Windows opens the device
// whatever extension follows.
bool isWindowsDeviceName(const std::string& stem);
// The state folder under the host's data folder ("" for none: relative to the working folder).
std::string stateFolderPath(const std::string& dataFolder);
// The account's file: its usual one, or a file of its own when the usual one holds another
// account whose own name it is (names compared as access.names says the file system does).
std::string stateFilePath(const StoreAccess& access, const std::string& account);
// The same in a folder, through the system's own file calls.
std::string stateFilePath(const std::string& folder, const std::string& account,
                          FileNames names = kSystemFileNames);

void loadStoredValues(const StoreAccess& access, AccountStore& state);
void saveStoredValues(const StoreAccess& access, AccountStore& state);
// A save that collided with another writer, tried again without a second report: the failure
// was already logged by the save that met it.
void retryCollidedSave(const StoreAccess& access, AccountStore& state);
// Starts the account over: stored values back to their defaults, the file removed, the reset
// counted so that other charts' older records give way.
void resetStoredValuesAndFile(const StoreAccess& access, AccountStore& state);

}  // namespace korvel::veskar
