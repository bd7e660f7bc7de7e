// Placeholder channel: plain bytes on standard output, no colour.
#include "runner/term/terminal.h"

#include <cerrno>
#include <cstdio>

namespace runner::term {

namespace {

class PlainChannel final : public ColourChannel {
public:
    platform::Status write(std::string_view bytes) override {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            return platform::last_os_error();
        return {};
    }
    platform::Status flush() override {
        if (std::fflush(stdout) != 0) return platform::last_os_error();
        return {};
    }
    platform::Result<bool> set_foreground(int) override { return false; }
    platform::Result<bool> reset() override { return false; }
};

}  // namespace

std::unique_ptr<ColourChannel> make_stdout_channel(const EnvLookup&) {
    return std::make_unique<PlainChannel>();
}

bool stdout_is_terminal() { return false; }

}  // namespace runner::term
