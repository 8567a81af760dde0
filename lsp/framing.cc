/*
 * Cuts a byte stream into message bodies by their headers, and frames outgoing bodies. Input is
 * fed in and next is called until it answers `more`; used_ marks how far buffer_ has been given
 * back, skipping_ how much of an over-long body is still to pass. Until a body is whole used_
 * stays before its header, so the header is parsed again on each call.
 */
#include "lsp/framing.h"

#include <algorithm>
#include <charconv>

namespace tarnkey::lsp {

namespace {

// Only ASCII letters are folded, so "content-length" matches too.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

MessageReader::Next MessageReader::next() {
  // What was given back is dropped; a large buffer that is empty again is
  // let go.
  if (used_ == buffer_.size()) {
    if (buffer_.capacity() > (1u << 20))
      buffer_ = std::string();
    else
      buffer_.clear();
    used_ = 0;
  } else if (used_ > buffer_.size() / 2) {
    // Waiting until over half is spent means that fewer bytes are moved than dropped.
    buffer_.erase(0, used_);
    used_ = 0;
  }
  // With 1000 bytes to skip and 300 held, 700 remain and the answer is `more`. At 0, the next
  // header may already follow in the buffer.
  if (skipping_ > 0) {
    const std::size_t skipped = std::min(skipping_, buffer_.size() - used_);
    used_ += skipped;
    skipping_ -= skipped;
    if (skipping_ > 0) return {Status::more, {}, {}};
  }
  const std::string_view held = std::string_view(buffer_).substr(used_);
  const std::size_t header_end = held.substr(0, MAX_HEADER_LENGTH).find("\r\n\r\n");
  if (header_end == std::string_view::npos) {
    if (held.size() >= MAX_HEADER_LENGTH)
      return {Status::malformed,
              {},
              "a message header has no end (an empty line) within " +
                  std::to_string(MAX_HEADER_LENGTH) + " bytes"};
    return {Status::more, {}, {}};
  }
  // Keeps the CR LF of the last line, so that every find in the loop succeeds and the loop ends on
  // an empty header.
  std::string_view header = held.substr(0, header_end + 2);
  bool has_length = false;
  std::size_t length = 0;
  while (!header.empty()) {
    const std::size_t line_end = header.find("\r\n");
    const std::string_view line = header.substr(0, line_end);
    header.remove_prefix(line_end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      return {Status::malformed, {}, "a message header line has no ':'"};
    if (!same_name(trimmed(line.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = trimmed(line.substr(colon + 1));
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The whole value must be digits that fit: "12x", an empty value and a number too large for
    // size_t are all refused.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        value.front() == '+' || value.front() == '-')
      return {Status::malformed, {}, "the Content-Length of a message is not a number"};
    has_length = true;
  }
  if (!has_length) return {Status::malformed, {}, "a message header has no Content-Length"};
  // Past the last line and two CR LF pairs: "Content-Length: 2" is 17 bytes, so its body starts 21
  // bytes after used_.
  const std::size_t body_start = used_ + header_end + 4;
  if (length > MAX_CONTENT_LENGTH) {
    // Only the header is used up here; the next call starts dropping the body, part of which may
    // already be held.
    used_ = body_start;
    skipping_ = length;
    return {Status::too_long,
            {},
            "a message of " + std::to_string(length) + " bytes is over the limit of " +
                std::to_string(MAX_CONTENT_LENGTH) + " bytes, and was read past"};
  }
  if (const std::size_t arrived = buffer_.size() - body_start; arrived < length) {
    // Room for the whole body at once, rather than by doubling, once a
    // quarter of it has come: a length alone reserves nothing.
    if (arrived >= length / 4) buffer_.reserve(body_start + length);
    return {Status::more, {}, {}};
  }
  used_ = body_start + length;
  return {Status::message, std::string_view(buffer_).substr(body_start, length), {}};
}

// The length counts bytes, not characters.
std::string frame(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return framed.append(body);
}

}  // namespace tarnkey::lsp
