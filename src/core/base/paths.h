#pragma once
// Where the program's data lives; nothing else builds a data path.
//
// Portable: a files/ folder beside the executable (the build tree, scripts/sim-demo, a folder
// unpacked by hand): everything is read and written there. Installed: no files/ beside the
// executable; read-only data comes from <prefix>/share/vorn-hub-studio/ (found from the
// executable, so a relocated prefix works) and everything written goes to
// $XDG_DATA_HOME/vorn-hub-studio/. Readers prefer the user's copy and fall back to the
// shipped one. Never the working directory.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

enum class DataMode { Portable, Installed };

// The folder that holds the executable (tests may point it elsewhere).
std::filesystem::path programDir();
void setProgramDir(const std::filesystem::path& dir);  // empty: back to the executable's

DataMode dataMode();

// Shipped, read-only: the catalogue (and firmware images, if any), the pictures and the
// window's text face.
std::filesystem::path shippedFilesDir();
std::filesystem::path imagesDir();
std::filesystem::path fontsDir();

// Where the program writes (presets, colour slots, downloaded catalogue, car folders); the
// same as shippedFilesDir() when portable. Not created here: writers create it on first need.
std::filesystem::path userFilesDir();

// Creates userFilesDir() (and its parents) when it is missing; the error when it cannot be.
std::error_code makeUserFilesDir();

// The folders a file is looked for in, in order: the user's, then the shipped one (one
// folder when portable).
std::vector<std::filesystem::path> filesSearchDirs();

// Reading name: the user's copy when it exists, else the shipped one.
std::filesystem::path filesPath(const std::string& name = {});
std::filesystem::path imagesPath(const std::string& name = {});

// Empty when the run-time folders (the pictures and the shipped files) are there and
// readable; else a message for the user that names each folder looked for and where.
std::string runTimeFoldersProblem();

// The command-line tool's rules ($XDG_CONFIG_HOME/vorn-hub), what it must restore
// ($XDG_STATE_HOME/vorn-hub) and the locks shared by the programs ($XDG_RUNTIME_DIR, else
// vorn-hub-<uid> under the system's temporary folder). The state and the locks are read and
// written only through private_files.h, which checks that the folder is this user's alone:
// anyone may have made the fallback folder first.
std::filesystem::path cliConfigDir();
std::filesystem::path cliStateDir();
std::filesystem::path runtimeDir();
