#pragma once
// A program folder of the test's own: images/ and files/ in a fresh scratch folder, the
// program's for the scope. Afterwards the program folder is `restore` (empty: the
// executable's own).

#include <filesystem>
#include <utility>

#include "core/base/paths.h"
#include "scratch.h"

class ScratchProgramDir {
  public:
    explicit ScratchProgramDir(std::filesystem::path restore = {}) : restore_(std::move(restore)) {
        std::filesystem::create_directories(scratch_.path() / "images");
        std::filesystem::create_directories(scratch_.path() / "files");
        setProgramDir(scratch_.path());
    }
    ~ScratchProgramDir() { setProgramDir(restore_); }
    ScratchProgramDir(const ScratchProgramDir&) = delete;
    ScratchProgramDir& operator=(const ScratchProgramDir&) = delete;

    bool valid() const { return !scratch_.path().empty(); }

  private:
    Scratch scratch_{"vorn-program"};
    std::filesystem::path restore_;
};
