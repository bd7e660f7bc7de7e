// A file written without buffering: every write reaches the operating system at once.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/handle.h"
#include "platform/io_error.h"

namespace platform {

class OutputFile {
  public:
    // Creates the file, or empties it when it exists. The path is UTF-8.
    static Expected<OutputFile> create(const std::string& path);

    // Writes every byte or returns the first error.
    Expected<void> write_all(std::string_view bytes);

  private:
    explicit OutputFile(Handle handle) : handle_(std::move(handle)) {}

    Handle handle_;
};

}  // namespace platform
