// Fuzz target for the terminal description reader and the capability parameter expander: any
// bytes must parse or fail cleanly, and whatever parses must expand or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runner/term/description.h"
#include "runner/term/description_channel.h"
#include "runner/term/parameters.h"

namespace {

class DiscardSink final : public runner::ByteSink {
  public:
    platform::Expected<void> write(std::string_view) override { return {}; }
    platform::Expected<void> flush() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The bytes as a compiled description, and every colour operation on what parses.
    if (auto description = runner::term::parse_description(bytes)) {
        runner::term::DescriptionChannel channel(std::move(*description),
                                                 std::make_unique<DiscardSink>());
        for (int colour = -1; colour <= 16; ++colour) (void)channel.set_foreground(colour);
        (void)channel.reset();
        for (const auto& entry : channel.description().strings)
            (void)runner::term::expand_parameters(entry.second, {});
    }

    // The bytes as a capability string, with parameters taken from its first bytes.
    int parameters[9] = {};
    for (std::size_t i = 0; i < 9 && i < size; ++i)
        parameters[i] = static_cast<signed char>(data[i]);
    auto expanded = runner::term::expand_parameters(bytes, parameters);
    if (expanded.has_value()) (void)runner::term::drop_padding(expanded.value());
    (void)runner::term::drop_padding(bytes);
    return 0;
}
