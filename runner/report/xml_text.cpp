/*
 * Rewrites text so it can stand in an XML document, either inside a quoted attribute or as CDATA.
 * Both routes first swap out characters XML cannot hold; the attribute route then escapes byte by
 * byte, while the CDATA route runs a sequence of whole-string replacements whose order matters.
 */
#include "runner/report/xml_text.h"

#include "runner/render.h"

namespace runner {

namespace {

// Scans once and never looks again at inserted text, which matters because the replacement for
// "]]>" contains "]]>" itself. `from` must not be empty, or the search would never advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos;
         found = text.find(from, start)) {
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::string replace_xml_forbidden(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out += REPLACEMENT_CHARACTER;
        } else if (byte == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
                   (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            out += REPLACEMENT_CHARACTER;  // U+FFFE or U+FFFF
            // Skips the other two bytes, so the three-byte sequence gives one replacement.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string escape_xml_attribute(std::string_view text) {
    std::string out;
    for (const char c : replace_xml_forbidden(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#x9;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string cdata_wrap(std::string_view text) {
    std::string body = replace_xml_forbidden(text);
    // Must come first: the later steps insert "]]>" as real section ends, which this would split.
    replace_all(body, "]]>", "]]]]><![CDATA[>");
    replace_all(body, "<?", "<]]><![CDATA[?");
    replace_all(body, "\n", "]]>&#xA;<![CDATA[");
    // Two line feeds in a row leave an empty section between them: "a\n\nb" becomes
    // a]]>&#xA;&#xA;<![CDATA[b before the outer wrapping.
    replace_all(body, "<![CDATA[]]>", "");
    return "<![CDATA[" + body + "]]>";
}

}  // namespace runner
