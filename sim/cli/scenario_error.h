// The one error a bad scenario produces: the file, the JSON path of the bad field and what was
// expected there.
#pragma once

#include <stdexcept>
#include <string>

namespace korvel::veskar::sim {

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
