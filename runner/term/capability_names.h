// The standard capabilities of a compiled terminal description, in file order: a description
// stores its booleans, numbers and strings by position, and these lists give each position its
// name.
#pragma once

#include <span>
#include <string_view>

namespace runner::term {

std::span<const std::string_view> boolean_capability_names();
std::span<const std::string_view> number_capability_names();
std::span<const std::string_view> string_capability_names();

}  // namespace runner::term
