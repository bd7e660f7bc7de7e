// A file written without buffering: every write reaches the operating system at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace platform {

class OutputFile {
  public:
    // Creates the file, or empties it when it exists. The path is UTF-8.
    static Expected<OutputFile> create(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes every byte or returns the first error.
    Expected<void> write_all(std::string_view bytes);

  private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    void close();

    std::intptr_t handle_ = -1;
};

}  // namespace platform
