// The entry point on Windows: the arguments come in UTF-16, as the system
// keeps them, and go on in UTF-8, so that any file name arrives whole.
#include <string>
#include <vector>

#include "driver/program.h"
#include "driver/windows/unicode.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  texts.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) texts.push_back(tarnkey::windows::to_utf8(argv[i]));
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  pointers.push_back(nullptr);
  return tarnkey::program_entry(argc, pointers.data());
}
