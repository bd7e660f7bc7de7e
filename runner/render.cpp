#include "runner/render.h"

namespace runner {

std::string decode_utf8_lossy(std::string_view bytes) { return std::string(bytes); }

std::string debug(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string debug(const std::optional<std::string>& text) {
    return text ? "Some(" + debug(*text) + ")" : "None";
}

std::string debug(const platform::IoError& error) {
    using Shape = platform::IoError::Shape;
    const std::string kind = platform::kind_name(error.kind);
    switch (error.shape) {
        case Shape::os:
            return "Os { code: " + std::to_string(error.code) + ", kind: " + kind +
                   ", message: " + debug(error.text) + " }";
        case Shape::kind_only:
            return "Kind(" + kind + ")";
        case Shape::simple_message:
            return "Error { kind: " + kind + ", message: " + debug(error.text) + " }";
        case Shape::custom_text:
            return "Custom { kind: " + kind + ", error: " + debug(error.text) + " }";
        case Shape::custom_path:
            return "Custom { kind: " + kind + ", error: PathError { path: " + debug(error.text) +
                   ", err: " + debug(*error.inner) + " } }";
    }
    return kind;
}

std::string debug(const platform::ExitStatus& status) {
    if (status.signal) return "ExitStatus(Signal(" + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code.value_or(0)) + "))";
}

}  // namespace runner
