// Small helpers shared by the project's own tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/tempdir.h"

namespace selftest {

// A private directory for one test, removed with its contents at the end.
class ScratchDir {
  public:
    ScratchDir() : path_(platform::create_temp_dir().value()) {}
    ScratchDir(ScratchDir&&) = delete;
    ~ScratchDir() { platform::remove_dir_all(path_); }
    const std::string& path() const { return path_; }
    // The path as the standard library's paths take it (UTF-8 on every OS).
    std::filesystem::path fs_path() const {
        return std::filesystem::path(std::u8string(path_.begin(), path_.end()));
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names of what the directory holds, but for the files that ThreadSanitizer's runtime
    // keeps in the temporary directory of a process (tsan.*), which stay when a test kills it.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(fs_path())) {
            const std::u8string name = e.path().filename().u8string();
            if (name.starts_with(u8"tsan.")) continue;
            names.emplace_back(name.begin(), name.end());
        }
        return names;
    }

  private:
    std::string path_;
};

// Sets or removes a variable of this process for one scope and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), saved_(platform::env_bytes(name_)) {
        if (value) {
            platform::set_env(name_, *value);
        } else {
            platform::remove_env(name_);
        }
    }
    ScopedEnv(ScopedEnv&&) = delete;
    ~ScopedEnv() {
        if (saved_) {
            platform::set_env(name_, *saved_);
        } else {
            platform::remove_env(name_);
        }
    }

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The descriptors this process has open, as Linux lists them in /proc/self/fd.
inline std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Writes `bytes` as the whole file, making the directories it needs.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes an executable shell script.
inline std::string write_script(const std::string& path, const std::string& body) {
    const std::string text = "#!/bin/sh\n" + body + "\n";
    FILE* file = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

inline const std::string BINARY_DIR = PFR_BINARY_DIR;
inline const std::string SOURCE_DIR = PFR_SOURCE_DIR;

}  // namespace selftest
