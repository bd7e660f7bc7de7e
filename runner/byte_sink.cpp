/*
 * Provides two byte sinks behind one interface: one writes through the C stdout stream and reports
 * a failure as the last system error, the other appends to a shared string.
 */
#include "runner/byte_sink.h"

#include <cstdio>

#include "platform/stdio.h"

namespace runner {

namespace {

class StdoutSink final : public ByteSink {
  public:
    platform::Expected<void> write(std::string_view bytes) override {
        if (bytes.empty()) return {};
        if (!platform::write_standard(stdout, bytes)) {
            // The error is fetched straight after the failed write, before another call can
            // replace it.
            return platform::Unexpected(platform::last_os_error());
        }
        return {};
    }
    platform::Expected<void> flush() override {
        if (std::fflush(stdout) != 0) return platform::Unexpected(platform::last_os_error());
        return {};
    }
};

class StringSink final : public ByteSink {
  public:
    explicit StringSink(std::shared_ptr<std::string> text) : text_(std::move(text)) {}
    platform::Expected<void> write(std::string_view bytes) override {
        text_->append(bytes);
        return {};
    }
    platform::Expected<void> flush() override { return {}; }

  private:
    // Ownership is shared, so the text can outlive the sink; write() dereferences the pointer,
    // which must not be null.
    std::shared_ptr<std::string> text_;
};

}  // namespace

std::unique_ptr<ByteSink> make_stdout_sink() { return std::make_unique<StdoutSink>(); }

std::unique_ptr<ByteSink> make_string_sink(std::shared_ptr<std::string> text) {
    return std::make_unique<StringSink>(std::move(text));
}

}  // namespace runner
