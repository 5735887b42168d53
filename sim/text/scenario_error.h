// The one error a bad scenario produces: the file, the JSON path of the bad field and what was
// expected there.
#pragma once

#include <stdexcept>
#include <string>

namespace korvel::veskar::sim {

// What a step or table row must keep to: the host clock shows no time past the year 9999.
inline constexpr const char* kClockLimitExpected =
    "calls x advance to keep the clock at or before 9999-12-31T23:59:59.999999Z, the latest "
    "time the host clock shows";

class ScenarioError : public std::runtime_error {
  public:
    ScenarioError(std::string file, std::string path, std::string expected)
        : std::runtime_error(compose(file, path, expected)),
          file_(std::move(file)),
          path_(std::move(path)) {}

    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

  private:
    static std::string compose(const std::string& file, const std::string& path,
                               const std::string& expected) {
        return path.empty() ? file + ": " + expected : file + ": " + path + ": " + expected;
    }
    std::string file_;
    std::string path_;
};

}  // namespace korvel::veskar::sim
