/*
 * Expands the parameterised strings of a terminal description into the bytes to send, and strips
 * delay marks from such bytes. An Expander walks the text once from left to right, copying plain
 * characters and carrying out % directives on a stack of ints: parameters, constants and variables
 * push, operators pop and push, conversions pop and print. Conditionals keep no state of their
 * own; they just move the read position forward. The first error ends the run, and its message is
 * returned in place of the output.
 */
#include "runner/term/parameters.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace runner::term {

namespace {

// Bounds that keep a hostile string from exhausting memory or time: real descriptions use
// widths of two or three and stacks of a handful of values.
constexpr int MAX_WIDTH = 1024;
constexpr std::size_t MAX_STACK = 1024;
// Tested after each directive, so the output can pass this limit by one conversion's field before
// the run fails.
constexpr std::size_t MAX_OUTPUT = 64 * 1024;

// Keeps the low 32 bits as a signed value, so arithmetic wraps instead of overflowing: 2147483647
// + 1 becomes -2147483648.
int wrap(std::int64_t value) {
    return static_cast<int>(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu)));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A printf-like conversion: %[[:]flags][width[.precision]][doxXs].
struct Conversion {
    std::string flags;
    int width = -1;
    // -1 means not given, which has to differ from 0 because a precision of 0 is valid and goes
    // into the format. A width of 0 is left out just like -1.
    int precision = -1;
    char type = 'd';
};

// Good for one run, as the read position never goes back and run() moves the output out. The text
// is a view and must outlive the expander. Static variables are held by reference, so a value
// stored in A to Z lasts into the caller's next expansion, even when this one fails later; a to z
// start at 0 in each expander.
class Expander {
  public:
    Expander(std::string_view text, std::span<const int> parameters, StaticVariables& statics)
        : text_(text), statics_(statics) {
        // Parameters past the ninth are dropped and missing ones stay 0, so asking for a parameter
        // the caller did not give is not an error.
        for (std::size_t i = 0; i < parameters.size() && i < parameters_.size(); ++i)
            parameters_[i] = parameters[i];
    }

    platform::Expected<std::string, ExpansionError> run() {
        // Each pass consumes at least one character, so the loop ends. With the parameter 4,
        // "[3%p1%dm" copies "[3", pushes 4, prints it and copies "m", giving "[34m".
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c != '%') {
                out_.push_back(c);
            } else if (!step()) {
                return platform::Unexpected(ExpansionError{error_});
            }
            if (out_.size() > MAX_OUTPUT)
                return platform::Unexpected(ExpansionError{"expansion too long"});
        }
        return std::move(out_);
    }

  private:
    // Returns false so that callers can record the message and stop in a single return statement.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    bool push(int value) {
        if (stack_.size() >= MAX_STACK) return fail("stack overflow");
        stack_.push_back(value);
        return true;
    }

    // On an empty stack `number` keeps its old value, so a failed store leaves the variable as it
    // was.
    bool pop_number(int& number) {
        if (stack_.empty()) return fail("stack underflow");
        number = stack_.back();
        stack_.pop_back();
        return true;
    }

    // One % directive, the '%' already consumed.
    bool step() {
        if (pos_ >= text_.size()) return fail("'%' at the end of the string");
        char c = text_[pos_++];
        switch (c) {
            case '%':
                out_.push_back('%');
                return true;
            case 'c': {
                int n = 0;
                if (!pop_number(n)) return false;
                // A zero byte would end the sequence for C string consumers; 0x80 stands in.
                auto byte = static_cast<unsigned char>(n & 0xFF);
                out_.push_back(static_cast<char>(byte == 0 ? 0x80 : byte));
                return true;
            }
            case 'p': {
                if (pos_ >= text_.size() || text_[pos_] < '1' || text_[pos_] > '9')
                    return fail("%p needs a parameter number 1 to 9");
                return push(parameters_[static_cast<std::size_t>(text_[pos_++] - '1')]);
            }
            case 'P':
            case 'g':
                return variable(c == 'P');
            case '\'': {
                if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\'')
                    return fail("unterminated character constant");
                int code = static_cast<unsigned char>(text_[pos_]);
                pos_ += 2;
                return push(code);
            }
            case '{':
                return integer_constant();
            case 'l':
                // Parameters are numbers here; the string operators have nothing to act on.
                return fail("%l needs a string parameter");
            case 'i':
                // Changes the parameters themselves, so only a %p after this point sees the raised
                // values.
                parameters_[0] = wrap(std::int64_t{parameters_[0]} + 1);
                parameters_[1] = wrap(std::int64_t{parameters_[1]} + 1);
                return true;
            // The condition is ordinary code that leaves its value on the stack for %t, so neither
            // the opening nor the closing mark has work to do.
            case '?':
            case ';':
                return true;
            case 't': {
                int condition = 0;
                if (!pop_number(condition)) return false;
                // Resumes after the matching %e, where an else text or a further condition may
                // follow. "%?%p1%t1%e2%;" prints 2 for the parameter 0; for 5 it prints 1, and the
                // %e then skips the rest.
                if (condition == 0) skip_branch(true);
                return true;
            }
            case 'e':
                // Reached after a taken branch: the rest of the conditional is skipped.
                skip_branch(false);
                return true;
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '>':
            case '<':
            case 'A':
            case 'O':
                return binary(c);
            case '!':
            case '~': {
                int n = 0;
                if (!pop_number(n)) return false;
                return push(c == '!' ? int{n == 0} : ~n);
            }
            default:
                // Puts the character back, since conversion() reads it again as a colon, flag,
                // digit, dot or type.
                --pos_;
                return conversion();
        }
    }

    bool variable(bool store) {
        if (pos_ >= text_.size()) return fail("variable name missing");
        char name = text_[pos_++];
        int* slot = nullptr;
        if (name >= 'a' && name <= 'z') slot = &dynamics_[static_cast<std::size_t>(name - 'a')];
        if (name >= 'A' && name <= 'Z') slot = &statics_[static_cast<std::size_t>(name - 'A')];
        if (slot == nullptr) return fail("variable name must be a letter");
        if (!store) return push(*slot);
        return pop_number(*slot);
    }

    bool integer_constant() {
        std::int64_t value = 0;
        std::size_t start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            value = value * 10 + (text_[pos_++] - '0');
            // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
            // Constants up to 4294967295 are accepted and wrap; that one becomes -1.
            if (value > 0xFFFFFFFF) return fail("integer constant too large");
        }
        if (pos_ == start || pos_ >= text_.size() || text_[pos_] != '}')
            return fail("malformed integer constant");
        ++pos_;
        return push(wrap(value));
    }

    bool binary(char op) {
        int y = 0;
        int x = 0;
        // The right operand was pushed last and so comes off first: pushing 12, then 8, and
        // applying %- gives 4.
        if (!pop_number(y) || !pop_number(x)) return false;
        // 64 bits hold the sum or product of any two ints, and also -2147483648 / -1, which would
        // overflow an int; wrap() brings that quotient back to -2147483648.
        const std::int64_t a = x;
        const std::int64_t b = y;
        std::int64_t r = 0;
        switch (op) {
            case '+':
                r = a + b;
                break;
            case '-':
                r = a - b;
                break;
            case '*':
                r = a * b;
                break;
            // Division by zero gives 0 rather than a fault.
            case '/':
                r = b == 0 ? 0 : a / b;
                break;
            case 'm':
                r = b == 0 ? 0 : a % b;
                break;
            case '&':
                r = a & b;
                break;
            case '|':
                r = a | b;
                break;
            case '^':
                r = a ^ b;
                break;
            case '=':
                r = a == b;
                break;
            case '>':
                r = a > b;
                break;
            case '<':
                r = a < b;
                break;
            case 'A':
                r = a != 0 && b != 0;
                break;
            case 'O':
                r = a != 0 || b != 0;
                break;
            default:
                break;
        }
        return push(wrap(r));
    }

    // Skips forward past the end of the current branch: to the matching %e or %; when a
    // condition was false (`to_else`), to the matching %; when a branch has ended. Nested
    // conditionals are counted, not recursed into, so depth costs nothing. A conditional left
    // open at the end of the string ends there.
    void skip_branch(bool to_else) {
        int depth = 0;
        while (pos_ < text_.size()) {
            if (text_[pos_++] != '%' || pos_ >= text_.size()) continue;
            // Taking the character together with its '%' keeps "%%" from opening a new directive:
            // in "%%e" the e is plain text and ends no branch.
            char c = text_[pos_++];
            if (c == '\'') {
                // A character constant may hold '%' or any letter; step over it.
                if (pos_ + 1 < text_.size()) pos_ += 2;
            } else if (c == '?') {
                ++depth;
            } else if (c == ';') {
                if (depth == 0) return;
                --depth;
            } else if (c == 'e' && to_else && depth == 0) {
                return;
            }
        }
    }

    // Without digits the result is 0, so "%.d" has a precision of 0, as in printf.
    static bool read_number(std::string_view text, std::size_t& pos, int& number) {
        number = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            // `number` is at most 1024 before this step, so it reaches 10249 at most and cannot
            // overflow.
            number = number * 10 + (text[pos++] - '0');
            if (number > MAX_WIDTH) return false;
        }
        return true;
    }

    bool conversion() {
        Conversion conv;
        // Directly after '%', '-' and '+' are arithmetic operators; the colon is what lets them be
        // flags, as in "%:-5d" for a left-aligned field of five.
        if (text_[pos_] == ':') ++pos_;
        while (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+' ||
                                       text_[pos_] == '#' || text_[pos_] == ' ')) {
            // Repeated flags are dropped, which keeps the rebuilt format short however many the
            // string holds.
            if (conv.flags.find(text_[pos_]) == std::string::npos)
                conv.flags.push_back(text_[pos_]);
            ++pos_;
        }
        // The zero is not consumed, so it is read again as the first digit of the width: "%02d"
        // gives the flag 0 and the width 2.
        if (pos_ < text_.size() && text_[pos_] == '0') conv.flags.push_back('0');
        if (pos_ < text_.size() && is_digit(text_[pos_])) {
            if (!read_number(text_, pos_, conv.width)) return fail("width too large");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!read_number(text_, pos_, conv.precision)) return fail("precision too large");
        }
        if (pos_ >= text_.size()) return fail("unterminated conversion");
        conv.type = text_[pos_++];
        // '#' has no meaning for decimals (and no defined one in C's printf).
        if (conv.type == 'd' && conv.flags.find('#') != std::string::npos)
            conv.flags.erase(conv.flags.find('#'), 1);
        // Rebuilt from the parsed parts instead of copied from the text, so snprintf gets exactly
        // one conversion. The switch below lets only d, o, x and X reach it, each with one
        // matching argument.
        std::string format = "%" + conv.flags;
        if (conv.width > 0) format += std::to_string(conv.width);
        if (conv.precision >= 0) format += "." + std::to_string(conv.precision);
        format.push_back(conv.type);

        // Large enough for the widest field plus the longest number.
        std::vector<char> buffer(static_cast<std::size_t>(MAX_WIDTH) * 2 + 64);
        int written = 0;
        switch (conv.type) {
            case 'd': {
                int n = 0;
                if (!pop_number(n)) return false;
                written = std::snprintf(buffer.data(), buffer.size(), format.c_str(), n);
                break;
            }
            case 'o':
            case 'x':
            case 'X': {
                int n = 0;
                if (!pop_number(n)) return false;
                // These conversions take an unsigned argument, so -1 prints as ffffffff with %x.
                written = std::snprintf(buffer.data(), buffer.size(), format.c_str(),
                                        static_cast<unsigned>(n));
                break;
            }
            case 's':
                return fail("%s needs a string parameter");
            default:
                return fail(std::string("unknown operator %") + conv.type);
        }
        if (written < 0) return fail("conversion failed");
        // snprintf returns the length it wanted to write, which could exceed the buffer; the cap
        // leaves out the terminator and keeps the append inside.
        out_.append(buffer.data(), std::min(static_cast<std::size_t>(written), buffer.size() - 1));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::array<int, 9> parameters_{};
    std::array<int, 26> dynamics_{};
    StaticVariables& statics_;
    std::vector<int> stack_;
    std::string out_;
    std::string error_;
};

}  // namespace

platform::Expected<std::string, ExpansionError> expand_parameters(std::string_view capability,
                                                                std::span<const int> parameters,
                                                                StaticVariables& statics) {
    return Expander(capability, parameters, statics).run();
}

platform::Expected<std::string, ExpansionError> expand_parameters(std::string_view capability,
                                                                std::span<const int> parameters) {
    // Starts at 0 and ends with the call, so nothing stored by %P carries over to a later
    // expansion.
    StaticVariables statics{};
    return expand_parameters(capability, parameters, statics);
}

std::string drop_padding(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.compare(pos, 2, "$<") != 0 || pos + 2 >= bytes.size() ||
            !(is_digit(bytes[pos + 2]) || bytes[pos + 2] == '.')) {
            out.push_back(bytes[pos++]);
            continue;
        }
        // A delay: digits, an optional fraction, then '*' (per line) and '/' (mandatory) marks,
        // closed by one more character, normally '>'. Left unclosed, it is text.
        std::size_t end = pos + 2;
        while (end < bytes.size() && is_digit(bytes[end])) ++end;
        if (end < bytes.size() && bytes[end] == '.') {
            ++end;
            while (end < bytes.size() && is_digit(bytes[end])) ++end;
        }
        while (end < bytes.size() && (bytes[end] == '*' || bytes[end] == '/')) ++end;
        if (end >= bytes.size()) {
            // The scan got to the end over digits, a dot and marks alone, so no other delay can
            // start in the remainder and it is copied whole.
            out.append(bytes.substr(pos));
            break;
        }
        pos = end + 1;
    }
    return out;
}

}  // namespace runner::term
