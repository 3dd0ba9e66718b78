#pragma once
// What every command shares: messages on standard error, the result on standard output,
// and a small argument reader. Everything vorn-hub prints goes through here.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// "vorn-hub: text" on standard error; returns status so callers can `return fail(...)`.
int fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool stdoutIsTerminal();
bool stderrIsTerminal();

// Writes all of text to standard output; false when it could not. A result that could not
// be written is said once on standard error and remembered for finishOutput.
bool printResult(const std::string& text);
bool printResultf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text on standard error as it is (help after a usage error, a progress bar).
void printMessage(const std::string& text);

// The end of every run: flushes and closes standard output. A result that was lost on the
// way (here or in any earlier write) turns a successful status into kExitFile.
int finishOutput(int status);

// The arguments of one command: flags (with or without a value) and positionals in order.
class Args {
  public:
    // valueOptions take the next argument as their value ("--car 3" or "--car=3").
    Args(const std::vector<std::string>& args, const std::vector<std::string>& flags,
         const std::vector<std::string>& valueOptions);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool help() const { return has("--help"); }
    bool has(const std::string& flag) const;
    std::optional<std::string> value(const std::string& option) const;
    const std::vector<std::string>& positional() const { return positional_; }

  private:
    std::vector<std::string> present_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::string> positional_;
    std::string error_;
};

// A whole decimal number in [low, high], or nothing.
std::optional<long> parseNumber(const std::string& text, long low, long high);

}  // namespace cli
