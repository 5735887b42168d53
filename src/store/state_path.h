// Where an account's state file lives: the state folder under the host's data folder, the file's
// name made from the account's, and the name of its own for an account whose usual file holds
// another account's values.
#pragma once

#include <cstdint>
#include <string>

#include "format/log_line.h"
#include "interface/vocabulary.h"
#include "platform/env.h"

namespace korvel::veskar {

struct StoredValues;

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
// The file the account had before names with lower-case letters took a hash; "" when its name
// is the same now, or would open a device.
std::string stateFilePathBeforeCaseRule(const std::string& folder, const std::string& account);
// True when `held`, the record found at path, is another account's whose own file path is: one
// whose name shares the stem and hash, or (without letter case) one whose file name differs from
// path in letter case only.
bool isOtherAccountsFile(const std::string& folder, const std::string& path,
                         const StoredValues& held, const std::string& account, FileNames names);
// A 64-bit fingerprint of a file's text (FNV-1a), which tells a file this chart last read or
// wrote from one another chart wrote since.
uint64_t fileTextHash(const std::string& text);

}  // namespace korvel::veskar
