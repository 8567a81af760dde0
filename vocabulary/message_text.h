// Putting message texts together: numbers in decimal, and patterns whose
// "{}" marks are filled in order. Neither fails.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnkey {

/// Appends `value` in decimal.
void append_number(std::string& out, std::int64_t value);

/// `value` in decimal.
std::string number_text(std::int64_t value);

/// `pattern` with each "{}" replaced by the next of `values`; a mark without
/// a value is left out.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace tarnkey
