// The replacement of a file, made of the Env's calls: the same steps on every system.
#include "platform/env.h"

namespace korvel::veskar {

ReplaceStatus replaceFile(
    Env& env, const std::string& path,
    const std::function<std::optional<std::string>(const std::string* current)>& produce) {
    ReplaceStatus status;
    // Held before path is read, so that the new text is not made from content another such writer
    // is about to replace. Each return destroys held, which lets go of the file.
    const std::unique_ptr<HeldFile> held = env.holdAlone(path + ".tmp", status);
    if (held == nullptr) {
        return status;
    }
    std::string current;
    const bool readable = env.readWholeFile(path, current).ok;
    const std::optional<std::string> made = produce(readable ? &current : nullptr);
    if (!made) {
        return ReplaceStatus{ReplaceResult::Kept, SystemStatus{}};
    }
    SystemStatus done = held->write(*made);
    // The rename waits for a complete write and flush; if either fails, path keeps its old
    // content.
    if (done) {
        done = held->flush();
    }
    if (!done) {
        return ReplaceStatus{ReplaceResult::Failed, done};
    }
    return held->renameOver(path);
}

SystemStatus writeFileReplacing(Env& env, const std::string& path, const std::string& text) {
    // This maker always returns a text, so Kept cannot come back here.
    return replaceFile(env, path, [&text](const std::string*) { return std::optional(text); })
        .system;
}

}  // namespace korvel::veskar
