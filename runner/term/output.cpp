/*
 * Passes report bytes to the C standard output stream and turns its failures into error values.
 * The operating system error is fetched right after the failing call, before a later call can
 * replace it.
 */
#include "runner/term/output.h"

#include <cstdio>

#include "platform/stdio.h"

namespace runner::term {

namespace {

class StdoutStream final : public OutputStream {
  public:
    platform::Expected<void> write(std::string_view bytes) override {
        if (bytes.empty()) return {};
        if (!platform::write_standard(stdout, bytes)) {
            return platform::Unexpected(platform::last_os_error());
        }
        return {};
    }
    platform::Expected<void> flush() override {
        if (std::fflush(stdout) != 0) return platform::Unexpected(platform::last_os_error());
        return {};
    }
};

}  // namespace

std::unique_ptr<OutputStream> make_stdout_stream() { return std::make_unique<StdoutStream>(); }

}  // namespace runner::term
