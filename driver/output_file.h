// Puts the bytes of a key file into the named file.
#pragma once

#include <span>
#include <string>

namespace tarnkey {

/// Writes `bytes` to the file `name`, created or truncated. Every write and
/// the close are checked; returns false with errno set on any failure.
bool write_output_file(const std::string& name, std::span<const unsigned char> bytes);

}  // namespace tarnkey
