#include "runner/term/description.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runner/term/capability_names.h"

namespace runner::term {

namespace {

constexpr int LEGACY_MAGIC = 0x11A;
constexpr int WIDE_MAGIC = 0x21E;
constexpr std::size_t EXTENDED_HEADER_SIZE = 10;

// Reads little-endian values from a byte range; every read is checked against the end, so a
// short or lying file can only make a read fail, never run past the buffer.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    bool skip(std::size_t count) {
        if (count > remaining()) return false;
        pos_ += count;
        return true;
    }
    // Moves to the next even position, as the layout aligns numbers and sections to two bytes.
    bool align() { return pos_ % 2 == 0 || skip(1); }

    std::optional<int> int16() {
        if (remaining() < 2) return std::nullopt;
        auto lo = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[pos_]));
        auto hi = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[pos_ + 1]));
        pos_ += 2;
        return static_cast<int>(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8)));
    }
    std::optional<int> int32() {
        if (remaining() < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i]))
                     << (8 * i);
        pos_ += 4;
        return static_cast<int>(static_cast<std::int32_t>(value));
    }
    std::optional<std::string_view> take(std::size_t count) {
        if (count > remaining()) return std::nullopt;
        std::string_view part = bytes_.substr(pos_, count);
        pos_ += count;
        return part;
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The NUL-terminated string at `offset` of a string table, or nothing when the offset or the
// terminator lies outside the table.
std::optional<std::string_view> table_string(std::string_view table, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
    std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
    if (end == std::string_view::npos) return std::nullopt;
    return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

std::optional<std::vector<int>> read_counts(Reader& in, std::size_t count) {
    std::vector<int> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto value = in.int16();
        if (!value || *value < 0) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// Numbers are 16 or 32 bits wide by the format; negative values mark absent or cancelled ones.
std::optional<std::vector<int>> read_numbers(Reader& in, std::size_t count, bool wide) {
    if (count > in.remaining() / (wide ? 4 : 2)) return std::nullopt;
    std::vector<int> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(*(wide ? in.int32() : in.int16()));
    return values;
}

std::optional<std::vector<int>> read_offsets(Reader& in, std::size_t count) {
    if (count > in.remaining() / 2) return std::nullopt;
    std::vector<int> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(*in.int16());
    return values;
}

// Offsets of -1 (absent) and -2 (cancelled) mean no string; any other offset must name a
// terminated string inside the table.
bool valid_string_offset(std::string_view table, int offset) {
    return offset == -1 || offset == -2 || table_string(table, offset).has_value();
}

void parse_extended(Reader& in, bool wide, TerminalDescription& out) {
    auto header = read_counts(in, 5);
    if (!header) return;
    const auto booleans = static_cast<std::size_t>((*header)[0]);
    const auto numbers = static_cast<std::size_t>((*header)[1]);
    const auto strings = static_cast<std::size_t>((*header)[2]);
    // (*header)[3], the number of entries in the table, follows from the offsets.
    const auto table_size = static_cast<std::size_t>((*header)[4]);
    const std::size_t name_count = booleans + numbers + strings;

    auto flags = in.take(booleans);
    if (!flags || !in.align()) return;
    auto values = read_numbers(in, numbers, wide);
    if (!values) return;
    auto value_offsets = read_offsets(in, strings);
    if (!value_offsets) return;
    auto name_offsets = read_offsets(in, name_count);
    if (!name_offsets) return;
    auto table = in.take(table_size);
    if (!table) return;

    // The table holds the string values first, then the names; the names start after the end
    // of the furthest value.
    std::size_t names_start = 0;
    for (int offset : *value_offsets) {
        if (!valid_string_offset(*table, offset)) return;
        if (offset < 0) continue;
        auto text = table_string(*table, offset);
        names_start = std::max(names_start, static_cast<std::size_t>(offset) + text->size() + 1);
    }
    std::string_view names_table = table->substr(names_start);

    std::vector<std::string_view> names;
    names.reserve(name_count);
    for (int offset : *name_offsets) {
        auto name = table_string(names_table, offset);
        if (!name || name->empty()) return;
        names.push_back(*name);
    }

    TerminalDescription extended;
    for (std::size_t i = 0; i < booleans; ++i)
        if ((*flags)[i] == 1) extended.booleans.emplace(names[i], true);
    for (std::size_t i = 0; i < numbers; ++i)
        if ((*values)[i] >= 0) extended.numbers.emplace(names[booleans + i], (*values)[i]);
    for (std::size_t i = 0; i < strings; ++i)
        if ((*value_offsets)[i] >= 0)
            extended.strings.emplace(names[booleans + numbers + i],
                                     *table_string(*table, (*value_offsets)[i]));

    // Standard capabilities keep their values; the extended section only adds names.
    out.booleans.merge(extended.booleans);
    out.numbers.merge(extended.numbers);
    out.strings.merge(extended.strings);
}

}  // namespace

bool TerminalDescription::flag(std::string_view name) const {
    auto it = booleans.find(name);
    return it != booleans.end() && it->second;
}

std::optional<int> TerminalDescription::number(std::string_view name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
}

const std::string* TerminalDescription::string(std::string_view name) const {
    auto it = strings.find(name);
    return it == strings.end() ? nullptr : &it->second;
}

std::optional<TerminalDescription> parse_description(std::string_view bytes) {
    Reader in(bytes);
    auto header = read_counts(in, 6);
    if (!header) return std::nullopt;
    const int magic = (*header)[0];
    if (magic != LEGACY_MAGIC && magic != WIDE_MAGIC) return std::nullopt;
    const bool wide = magic == WIDE_MAGIC;
    const auto names_size = static_cast<std::size_t>((*header)[1]);
    const auto boolean_count = static_cast<std::size_t>((*header)[2]);
    const auto number_count = static_cast<std::size_t>((*header)[3]);
    const auto string_count = static_cast<std::size_t>((*header)[4]);
    const auto table_size = static_cast<std::size_t>((*header)[5]);

    auto names = in.take(names_size);
    if (!names) return std::nullopt;
    std::size_t names_end = names->find('\0');
    if (names_end == std::string_view::npos || names_end == 0) return std::nullopt;
    auto flags = in.take(boolean_count);
    if (!flags || !in.align()) return std::nullopt;
    auto numbers = read_numbers(in, number_count, wide);
    if (!numbers) return std::nullopt;
    auto offsets = read_offsets(in, string_count);
    if (!offsets) return std::nullopt;
    auto table = in.take(table_size);
    if (!table) return std::nullopt;

    TerminalDescription out;
    std::string_view all_names = names->substr(0, names_end);
    for (std::size_t start = 0;;) {
        std::size_t bar = all_names.find('|', start);
        out.names.emplace_back(all_names.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }

    // Positions past the names this reader knows come from newer databases and are skipped.
    auto boolean_names = boolean_capability_names();
    for (std::size_t i = 0; i < boolean_count && i < boolean_names.size(); ++i)
        if ((*flags)[i] == 1) out.booleans.emplace(boolean_names[i], true);
    auto number_names = number_capability_names();
    for (std::size_t i = 0; i < number_count && i < number_names.size(); ++i)
        if ((*numbers)[i] >= 0) out.numbers.emplace(number_names[i], (*numbers)[i]);
    auto string_names = string_capability_names();
    for (std::size_t i = 0; i < string_count; ++i) {
        if (!valid_string_offset(*table, (*offsets)[i])) return std::nullopt;
        if ((*offsets)[i] >= 0 && i < string_names.size())
            out.strings.emplace(string_names[i], *table_string(*table, (*offsets)[i]));
    }

    // The extended section touches `out` only once it has parsed completely.
    if (in.align() && in.remaining() >= EXTENDED_HEADER_SIZE) parse_extended(in, wide, out);
    return out;
}

}  // namespace runner::term
