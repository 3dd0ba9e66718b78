#pragma once
// Collects the log lines of a test at a given level, and puts the log back as it was.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.h"

class LogCapture {
  public:
    explicit LogCapture(vlog::Level at = vlog::Level::Info) : saved_(vlog::level()) {
        vlog::setLevel(at);
        vlog::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() {
        vlog::setSink({});
        vlog::setLevel(saved_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // The lines that hold every one of the parts.
    std::vector<std::string> matching(std::initializer_list<std::string> parts) const {
        std::vector<std::string> out;
        for (const std::string& line : lines()) {
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& p) {
                    return line.find(p) != std::string::npos;
                }))
                out.push_back(line);
        }
        return out;
    }

  private:
    vlog::Level saved_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
