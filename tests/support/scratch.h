#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the scope.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class Scratch {
  public:
    explicit Scratch(const std::string& prefix = "vorn-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
