// Positions in a source file found by their content, so that no test types a line number: a
// scenario's declaration by its name, a check by a piece of its text after that declaration.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace selftest {

struct SourcePoint {
    std::uint64_t line = 0;    // counted from 1
    std::uint64_t column = 0;  // counted from 1

    friend bool operator==(const SourcePoint&, const SourcePoint&) = default;
};

// How a test finds one check in the suite: the first `text` (white space aside) after `anchor`,
// the test's own declaration when `anchor` is empty; the check stands where `mark`, the check
// form's macro, begins inside that text.
struct CheckText {
    CheckText(const char* text_) : text(text_) {}
    CheckText(std::string text_) : text(std::move(text_)) {}
    CheckText(std::string anchor_, std::string text_, std::string mark_ = "PFR_")
        : anchor(std::move(anchor_)), text(std::move(text_)), mark(std::move(mark_)) {}

    std::string anchor;
    std::string text;
    std::string mark = "PFR_";
};

class SourceText {
  public:
    explicit SourceText(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("cannot read " + path);
        std::ostringstream text;
        text << file.rdbuf();
        SourcePoint at{1, 1};
        // The text without white space, each character with where it stands.
        for (const char c : text.str()) {
            if (c == '\n') {
                at = {at.line + 1, 1};
                continue;
            }
            if (c != ' ' && c != '\t' && c != '\r') {
                compact_ += c;
                points_.push_back(at);
            }
            ++at.column;
        }
    }

    // The names of the tests the source declares, in the order they stand.
    std::vector<std::string> declared_tests() const {
        const std::string macro = "PFR_INTEGRATION_TEST(";
        std::vector<std::string> names;
        for (std::size_t at = compact_.find(macro); at != std::string::npos;
             at = compact_.find(macro, at + macro.size())) {
            const std::size_t name = at + macro.size();
            const std::size_t end = compact_.find(')', name);
            if (end == std::string::npos) throw std::runtime_error("an unclosed `" + macro + "`");
            names.push_back(compact_.substr(name, end - name));
        }
        return names;
    }

    // Where the name of `test` stands in its registering declaration.
    SourcePoint declaration(const std::string& test) const {
        const std::string macro = "PFR_INTEGRATION_TEST(";
        const std::size_t at = find(macro + test + ")", 0, test);
        return points_[at + macro.size()];
    }

    // Whether `text` (white space aside) stands in the body of `test`: after its declaration and
    // before the next one.
    bool in_test(const std::string& test, const std::string& text) const {
        const std::string macro = "PFR_INTEGRATION_TEST(";
        const std::size_t start = find(macro + test + ")", 0, test);
        const std::size_t next = compact_.find(macro, start + macro.size());
        const std::size_t at = compact_.find(compacted(text), start);
        return at != std::string::npos && (next == std::string::npos || at < next);
    }

    // Where the check of `test` that `check` describes stands.
    SourcePoint check(const std::string& test, const CheckText& check) const {
        const std::string anchor =
            check.anchor.empty() ? "PFR_INTEGRATION_TEST(" + test + ")" : check.anchor;
        return find_after(anchor, check.text, check.mark);
    }

    // Where `mark` stands inside the first `text` after `anchor` (all white space aside).
    SourcePoint find_after(const std::string& anchor, const std::string& text,
                           const std::string& mark) const {
        const std::size_t at = find(text, find(anchor, 0, anchor), anchor);
        const std::size_t marked = compact_.find(compacted(mark), at);
        if (marked == std::string::npos || marked >= at + compacted(text).size()) {
            throw std::runtime_error("no `" + mark + "` in `" + text + "`");
        }
        return points_[marked];
    }

  private:
    static std::string compacted(const std::string& text) {
        std::string result;
        for (const char c : text) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') result += c;
        }
        return result;
    }

    std::size_t find(const std::string& text, std::size_t from, const std::string& after) const {
        const std::size_t at = compact_.find(compacted(text), from);
        if (at == std::string::npos) {
            throw std::runtime_error("the suite has no `" + text + "` after `" + after + "`");
        }
        return at;
    }

    std::string compact_;
    std::vector<SourcePoint> points_;
};

}  // namespace selftest
