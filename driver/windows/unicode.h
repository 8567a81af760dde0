// Texts between the programs, which speak UTF-8, and Windows, which speaks
// UTF-16. Neither conversion fails: what cannot be converted becomes
// U+FFFD, the replacement character.
#pragma once

#include <string>
#include <string_view>

namespace tarnkey::windows {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace tarnkey::windows
