// The parts of an entry that are read and written character by character;
// where a character stands decides how the source writes it and what a
// message calls it.
#pragma once

#include <string_view>

namespace tarnkey {

enum class Field : unsigned char {
  key,         // a binding's key: a blank would end it
  extra_text,  // the text after an action: runs to the end of the line
  name,        // a variable's name: a blank or "=" would end it
  value,       // a variable's value: runs to the end of the line
};

/// What a message calls the field: "key", "extra text", "name", "value".
constexpr std::string_view field_name(Field field) {
  switch (field) {
    case Field::key:
      return "key";
    case Field::extra_text:
      return "extra text";
    case Field::name:
      return "name";
    case Field::value:
      break;
  }
  return "value";
}

}  // namespace tarnkey
