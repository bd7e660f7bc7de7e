// The bounds the tests of a tree's copy give when the bounds are not what they test: wide enough
// that nothing the tests make reaches them.
#pragma once

#include "platform/file_tree.h"

namespace selftest {

inline constexpr platform::CopyBounds WIDE_COPY_BOUNDS = {16, 1000, 1 << 20, 1 << 20};

}  // namespace selftest
