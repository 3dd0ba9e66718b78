#pragma once
// Where the program's run-time folders are: beside the executable, never the working
// directory.

#include <filesystem>
#include <string>

// The folder that holds the executable (tests may point it elsewhere).
std::filesystem::path programDir();
void setProgramDir(const std::filesystem::path& dir);  // empty: back to the executable's

// programDir()/files/<name> and programDir()/images/<name>.
std::filesystem::path filesPath(const std::string& name = {});
std::filesystem::path imagesPath(const std::string& name = {});
