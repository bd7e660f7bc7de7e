#include "runner/term/description_channel.h"

#include <array>

namespace runner::term {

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

DescriptionChannel::DescriptionChannel(TerminalDescription description,
                                       std::unique_ptr<OutputStream> out)
    : description_(std::move(description)),
      colours_(colour_count(description_)),
      out_(std::move(out)) {}

platform::Expected<void> DescriptionChannel::write(std::string_view bytes) { return out_->write(bytes); }

platform::Expected<void> DescriptionChannel::flush() { return out_->flush(); }

platform::Expected<bool> DescriptionChannel::set_foreground(int colour) {
    // Bright colours fall back to their plain forms on a terminal with only eight.
    if (colour >= 8 && colour <= 15 && colour >= colours_) colour -= 8;
    // Negative numbers name no colour.
    if (colour < 0 || colour >= colours_) return false;
    const std::array<int, 1> parameters{colour};
    return emit(*description_.string("setaf"), parameters);
}

platform::Expected<bool> DescriptionChannel::reset() {
    for (const char* name : {"sgr0", "sgr", "op"}) {
        if (const std::string* capability = description_.string(name)) return emit(*capability, {});
    }
    return false;
}

platform::Expected<bool> DescriptionChannel::emit(const std::string& capability,
                                                std::span<const int> parameters) {
    auto expanded = expand_parameters(capability, parameters, statics_);
    if (!expanded)
        return platform::Unexpected(platform::IoError::custom(platform::ErrorKind::Other, expanded.error().message));
    if (auto status = out_->write(drop_padding(expanded.value())); !status) return platform::Unexpected(status.error());
    return true;
}

}  // namespace runner::term
