#include "runner/term/description_channel.h"

#include <array>
#include <optional>

namespace runner::term {

namespace {

platform::IoError expansion_error(const std::string& message) {
    return platform::IoError::custom(platform::ErrorKind::Other, message);
}

}  // namespace

TerminalDescription msys_description() {
    TerminalDescription d;
    d.names = {"cygwin"};
    d.numbers.emplace("colors", 8);
    d.strings.emplace("sgr0", "\x1b[0m");
    d.strings.emplace("bold", "\x1b[1m");
    d.strings.emplace("setaf", "\x1b[3%p1%dm");
    d.strings.emplace("setab", "\x1b[4%p1%dm");
    return d;
}

int colour_count(const TerminalDescription& description) {
    if (description.string("setaf") == nullptr || description.string("setab") == nullptr) return 0;
    return description.number("colors").value_or(0);
}

std::unique_ptr<ColourChannel> make_uncoloured_channel(std::unique_ptr<ByteSink> out) {
    // A description without capabilities has no colours to set and no reset to write.
    return std::make_unique<DescriptionChannel>(TerminalDescription{}, std::move(out));
}

DescriptionChannel::DescriptionChannel(TerminalDescription description,
                                       std::unique_ptr<ByteSink> out)
    : description_(std::move(description)),
      colours_(colour_count(description_)),
      out_(std::move(out)) {}

platform::Expected<void> DescriptionChannel::write(std::string_view bytes) {
    return out_->write(bytes);
}

platform::Expected<void> DescriptionChannel::flush() { return out_->flush(); }

platform::Expected<bool> DescriptionChannel::set_foreground(int colour) {
    // Bright colours fall back to their plain forms on a terminal with only eight.
    if (colour >= 8 && colour <= 15 && colour >= colours_) colour -= 8;
    // Negative numbers name no colour.
    if (colour < 0 || colour >= colours_) return false;
    const std::array<int, 1> parameters{colour};
    return emit(*description_.string("setaf"), parameters);
}

// The first reset the description has. When it cannot be expanded, the next one still returns
// the terminal to its default colours before the error goes back, so that nothing stays coloured
// after a run the error ends; a failed write ends the reset at once.
platform::Expected<bool> DescriptionChannel::reset() {
    std::optional<platform::IoError> unexpandable;
    for (const char* name : {"sgr0", "sgr", "op"}) {
        const std::string* capability = description_.string(name);
        if (capability == nullptr) continue;
        auto expanded = expand_parameters(*capability, {}, statics_);
        if (!expanded) {
            if (!unexpandable) unexpandable = expansion_error(expanded.error().message);
            continue;
        }
        if (auto status = out_->write(drop_padding(expanded.value())); !status) {
            return platform::Unexpected(status.error());
        }
        if (unexpandable) return platform::Unexpected(*unexpandable);
        return true;
    }
    if (unexpandable) return platform::Unexpected(*unexpandable);
    return false;
}

platform::Expected<bool> DescriptionChannel::emit(const std::string& capability,
                                                  std::span<const int> parameters) {
    auto expanded = expand_parameters(capability, parameters, statics_);
    if (!expanded) return platform::Unexpected(expansion_error(expanded.error().message));
    if (auto status = out_->write(drop_padding(expanded.value())); !status)
        return platform::Unexpected(status.error());
    return true;
}

}  // namespace runner::term
