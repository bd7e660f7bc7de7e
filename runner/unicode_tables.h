// Character properties that the debug form of text needs (tables generated from the Unicode
// Character Database by tools/gen_unicode_tables.py).
#pragma once

namespace runner {

// False for controls, format characters, surrogates, private use, unassigned code points, line
// and paragraph separators, and every space other than U+0020.
bool is_printable(char32_t c);

// The Grapheme_Extend property: combining marks and the like, which attach to the character
// before them.
bool is_grapheme_extend(char32_t c);

}  // namespace runner
