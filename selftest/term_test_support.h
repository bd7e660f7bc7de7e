// Helpers shared by the colour channel's tests: compiling descriptions with the system's `tic`,
// and an output stream that keeps what it is given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/byte_sink.h"
#include "runner/env_lookup.h"
#include "selftest/child_run.h"
#include "selftest/test_support.h"

namespace term_test {

using selftest::read_file;
using selftest::write_file;

inline bool have_tic() { return selftest::program_runs({"tic", "-V"}); }

// Compiles terminfo source text into the database directory `database`; returns whether `tic`
// succeeded. `options` go to tic as they are (for example "-x" or "-a").
inline bool compile(const std::filesystem::path& database, std::string_view source,
                    std::string_view options = "") {
    std::filesystem::create_directories(database);
    auto source_path = database / "source.ti";
    write_file(source_path, source);
    std::vector<std::string> command = {"tic"};
    if (!options.empty()) command.emplace_back(options);
    command.insert(command.end(), {"-o", database.string(), source_path.string()});
    const bool ok = selftest::run_child(std::move(command)).status.success();
    std::filesystem::remove(source_path);
    return ok;
}

// Little-endian values and two-byte alignment, as compiled descriptions store them.
inline void put16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void put32(std::string& out, std::int64_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void align(std::string& out) {
    if (out.size() % 2 != 0) out.push_back('\0');
}

// A compiled description laid out by hand. Strings are given by value (nothing for absent);
// `raw_offsets`, when set, replaces the computed offsets to make lying files.
struct Layout {
    bool wide = false;
    std::string names = "fixture|hand-built description";
    std::vector<int> booleans;
    std::vector<std::int64_t> numbers;
    std::vector<std::optional<std::string>> strings;
    std::optional<std::vector<int>> raw_offsets;
    std::string extended;  // appended after alignment
};

inline std::string build(const Layout& layout) {
    std::string table;
    std::vector<int> offsets;
    for (const auto& s : layout.strings) {
        if (!s) {
            offsets.push_back(-1);
            continue;
        }
        offsets.push_back(static_cast<int>(table.size()));
        table += *s;
        table.push_back('\0');
    }
    if (layout.raw_offsets) offsets = *layout.raw_offsets;
    std::string out;
    put16(out, layout.wide ? 0x21E : 0x11A);
    put16(out, static_cast<int>(layout.names.size() + 1));
    put16(out, static_cast<int>(layout.booleans.size()));
    put16(out, static_cast<int>(layout.numbers.size()));
    put16(out, static_cast<int>(offsets.size()));
    put16(out, static_cast<int>(table.size()));
    out += layout.names;
    out.push_back('\0');
    for (int b : layout.booleans) out.push_back(static_cast<char>(b));
    align(out);
    for (auto n : layout.numbers) layout.wide ? put32(out, n) : put16(out, static_cast<int>(n));
    for (int o : offsets) put16(out, o);
    out += table;
    if (!layout.extended.empty()) {
        align(out);
        out += layout.extended;
    }
    return out;
}

// An output stream that keeps every byte and counts flushes.
class MemorySink final : public runner::ByteSink {
  public:
    explicit MemorySink(std::string& bytes, int* flushes = nullptr)
        : bytes_(bytes), flushes_(flushes) {}
    platform::Expected<void> write(std::string_view bytes) override {
        bytes_.append(bytes);
        return {};
    }
    platform::Expected<void> flush() override {
        if (flushes_ != nullptr) ++*flushes_;
        return {};
    }

  private:
    std::string& bytes_;
    int* flushes_;
};

// An environment made of a fixed table.
inline runner::EnvLookup env_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(std::string(name));
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace term_test
