// The launches that bench_launch_floor replays: for each launch of the tool that the suite makes,
// in the suite's order, its scenario, whether it reuses the home of the launch before, what the
// home must hold before it, the command, the changes to the environment, the payload and how the
// tool must end. Every text that held the path of the suite's home holds the floor's instead.
// The plan's text is a list of fields, each its length in decimal, ':', its bytes and '\n', so
// that any bytes fit; reading it takes only the standard library, and the floor stays a bare
// program.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace launch_plan {

// A text that may hold the path of a launch's home: the pieces around each place it stood.
using HomeText = std::vector<std::string>;

// `text` cut at every occurrence of `home`.
inline HomeText without_home(std::string_view text, std::string_view home) {
    HomeText pieces;
    for (std::size_t at = home.empty() ? std::string_view::npos : text.find(home);
         at != std::string_view::npos; at = text.find(home)) {
        pieces.emplace_back(text.substr(0, at));
        text.remove_prefix(at + home.size());
    }
    pieces.emplace_back(text);
    return pieces;
}

// The text with `home` where the suite's home stood.
inline std::string with_home(const HomeText& pieces, const std::string& home) {
    std::string text;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) text += home;
        text += pieces[k];
    }
    return text;
}

// A directory, or a file with its bytes, that a launch's home holds before the launch; the path
// is relative to the home.
struct HomeEntry {
    std::string path;
    bool directory = false;
    HomeText bytes;
    bool operator==(const HomeEntry&) const = default;
};

// A variable set for the tool, or removed (no value).
struct EnvChange {
    std::string name;
    std::optional<HomeText> value;
    bool operator==(const EnvChange&) const = default;
};

struct Launch {
    std::string scenario;
    bool same_home = false;  // the home of the launch before, as that launch left it
    // What is taken out of the home before the launch (a directory with all it holds), and then
    // what is made in it, a directory before what it holds.
    std::vector<std::string> removed;
    std::vector<HomeEntry> written;
    std::vector<HomeText> command;  // the program, then its arguments
    std::vector<EnvChange> env;     // applied to the environment of the program that replays
    HomeText payload;
    int wait_status = 0;  // as waitpid gives it: the floor's launch must end the same way
};

// Writes fields: one text each.
class FieldWriter {
  public:
    void field(std::string_view bytes) {
        text_ += std::to_string(bytes.size());
        text_ += ':';
        text_ += bytes;
        text_ += '\n';
    }
    void number(long long value) { field(std::to_string(value)); }
    void home_text(const HomeText& pieces) {
        number(static_cast<long long>(pieces.size()));
        for (const std::string& piece : pieces) field(piece);
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Reads what FieldWriter wrote; a text cut short or not of that form throws.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : rest_(text) {}
    std::string_view field() {
        std::size_t length = 0, digits = 0;
        for (; digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9'; ++digits) {
            if (length > (rest_.size() - digits) / 10) malformed();
            length = length * 10 + static_cast<std::size_t>(rest_[digits] - '0');
        }
        if (digits == 0 || digits >= rest_.size() || rest_[digits] != ':') malformed();
        rest_.remove_prefix(digits + 1);
        if (rest_.size() < length + 1 || rest_[length] != '\n') malformed();
        const std::string_view bytes = rest_.substr(0, length);
        rest_.remove_prefix(length + 1);
        return bytes;
    }
    long long number() {
        const std::string_view text = field();
        const bool negative = text.starts_with('-');
        const std::string_view digits = text.substr(negative ? 1 : 0);
        if (digits.empty() || digits.size() > 18) malformed();
        long long value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') malformed();
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    // A count of what follows, which cannot be more than the fields left.
    std::size_t count() {
        const long long value = number();
        if (value < 0 || static_cast<unsigned long long>(value) > rest_.size()) malformed();
        return static_cast<std::size_t>(value);
    }
    HomeText home_text() {
        HomeText pieces(count());
        for (std::string& piece : pieces) piece = field();
        return pieces;
    }
    bool at_end() const { return rest_.empty(); }

  private:
    [[noreturn]] static void malformed() {
        throw std::runtime_error("the text is cut short or is not a list of fields");
    }
    std::string_view rest_;
};

inline std::string plan_text(const std::vector<Launch>& launches) {
    FieldWriter out;
    out.number(static_cast<long long>(launches.size()));
    for (const Launch& launch : launches) {
        out.field(launch.scenario);
        out.number(launch.same_home ? 1 : 0);
        out.number(static_cast<long long>(launch.removed.size()));
        for (const std::string& path : launch.removed) out.field(path);
        out.number(static_cast<long long>(launch.written.size()));
        for (const HomeEntry& entry : launch.written) {
            out.field(entry.path);
            out.number(entry.directory ? 1 : 0);
            out.home_text(entry.bytes);
        }
        out.number(static_cast<long long>(launch.command.size()));
        for (const HomeText& word : launch.command) out.home_text(word);
        out.number(static_cast<long long>(launch.env.size()));
        for (const EnvChange& change : launch.env) {
            out.field(change.name);
            out.number(change.value ? 1 : 0);
            if (change.value) out.home_text(*change.value);
        }
        out.home_text(launch.payload);
        out.number(launch.wait_status);
    }
    return out.text();
}

inline std::vector<Launch> read_plan(std::string_view text) {
    FieldReader in(text);
    std::vector<Launch> launches(in.count());
    for (Launch& launch : launches) {
        launch.scenario = in.field();
        launch.same_home = in.number() != 0;
        launch.removed.resize(in.count());
        for (std::string& path : launch.removed) path = in.field();
        launch.written.resize(in.count());
        for (HomeEntry& entry : launch.written) {
            entry.path = in.field();
            entry.directory = in.number() != 0;
            entry.bytes = in.home_text();
        }
        launch.command.resize(in.count());
        if (launch.command.empty()) throw std::runtime_error("a launch of the plan has no command");
        for (HomeText& word : launch.command) word = in.home_text();
        launch.env.resize(in.count());
        for (EnvChange& change : launch.env) {
            change.name = in.field();
            if (in.number() != 0) change.value = in.home_text();
        }
        launch.payload = in.home_text();
        launch.wait_status = static_cast<int>(in.number());
    }
    if (!in.at_end()) throw std::runtime_error("the plan goes on after its last launch");
    return launches;
}

}  // namespace launch_plan
