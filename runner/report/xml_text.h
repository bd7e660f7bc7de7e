// Making text safe for an XML 1.0 document: attribute values and CDATA sections.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Replaces every character that XML 1.0 cannot hold at all (control characters other than tab,
// line feed and carriage return; U+FFFE and U+FFFF) with U+FFFD. Expects UTF-8 text.
std::string replace_xml_forbidden(std::string_view text);

// An attribute value between double quotes: & < > " escaped as entities, and tab, line feed and
// carriage return as character references so that they survive attribute normalisation.
std::string escape_xml_attribute(std::string_view text);

// The text as one or more CDATA sections holding no line feed: "]]>" and "<?" are split across
// sections, each line feed becomes a character reference between sections, and empty sections
// are dropped. Characters XML cannot hold are replaced first.
std::string cdata_wrap(std::string_view text);

}  // namespace runner
