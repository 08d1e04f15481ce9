#include "plovet/base/unicode.hpp"

#include <utf8proc.h>

#include "plovet/base/errors.hpp"

namespace plovet::base {
namespace {

// Decodes one UTF-8 sequence at `pos`. Returns the code point and advances `pos`, or returns
// false (leaving `pos`) when the bytes there do not form a valid sequence.
bool decode_sequence(std::string_view s, size_t& pos, char32_t& cp) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  }
  size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return false;
  }
  if (pos + len > s.size()) return false;
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += len;
  return true;
}

std::string hex_byte(unsigned char b) {
  static const char digits[] = "0123456789abcdef";
  return {digits[b >> 4], digits[b & 0xF]};
}

template <typename Map>
std::string map_code_points(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode_utf8_lossy(text)) out += encode_utf8(map(cp));
  return out;
}

bool is_cased(char32_t cp) {
  auto c = static_cast<utf8proc_int32_t>(cp);
  return utf8proc_toupper(c) != c || utf8proc_tolower(c) != c ||
         utf8proc_category(c) == UTF8PROC_CATEGORY_LT;
}

}  // namespace

bool decode_next(std::string_view text, size_t& pos, char32_t& cp) {
  return decode_sequence(text, pos, cp);
}

namespace {

// The code points of `text`; a byte that starts no valid sequence becomes `on_invalid(pos)` (its
// position), which may throw instead.
template <typename OnInvalid>
std::u32string decode_all(std::string_view text, OnInvalid on_invalid) {
  std::u32string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    if (!decode_next(text, pos, cp)) cp = on_invalid(pos++);
    out += cp;
  }
  return out;
}

// The error of strict decoding for the byte at `pos` of `text`.
UnicodeDecodeError invalid_byte(std::string_view text, size_t pos) {
  return UnicodeDecodeError("'utf-8' codec can't decode byte 0x" +
                            hex_byte(static_cast<unsigned char>(text[pos])) + " in position " +
                            std::to_string(pos) + ": invalid utf-8");
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  return decode_all(text, [text](size_t pos) -> char32_t { throw invalid_byte(text, pos); });
}

void check_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp;
    if (!decode_next(text, pos, cp)) throw invalid_byte(text, pos);
  }
}

std::u32string decode_utf8_lossy(std::string_view text) {
  return decode_all(text,
                    [text](size_t pos) { return char32_t{static_cast<unsigned char>(text[pos])}; });
}

std::string encode_utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) out += encode_utf8(cp);
  return out;
}

bool is_valid_utf8(std::string_view text) {
  size_t pos = 0;
  char32_t cp;
  while (pos < text.size())
    if (!decode_next(text, pos, cp)) return false;
  return true;
}

size_t cp_length(std::string_view text) {
  size_t count = 0;
  size_t pos = 0;
  char32_t cp;
  while (pos < text.size()) {
    // ASCII, nearly all of the text that the frame measures, needs no decoding.
    if (static_cast<unsigned char>(text[pos]) < 0x80 || !decode_sequence(text, pos, cp)) ++pos;
    ++count;
  }
  return count;
}

std::string cp_cut(std::string_view text, size_t n) {
  // Each code point, or byte that starts none, takes at least one byte: no more than n of them.
  if (text.size() <= n) return std::string(text);
  size_t pos = 0;
  char32_t cp;
  for (size_t i = 0; i < n && pos < text.size(); ++i)
    if (!decode_next(text, pos, cp)) ++pos;
  if (pos == text.size()) return std::string(text);
  // Re-encode so that a cut through lossily decoded bytes still yields the same code points as
  // decode_utf8_lossy would give for the prefix.
  return encode_utf8(decode_utf8_lossy(text.substr(0, pos)));
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

namespace {

// The start of `text` past its leading white space.
size_t left_end(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    char32_t cp;
    if (!decode_next(text, next, cp) || !is_white_space(cp)) break;
    pos = next;
  }
  return pos;
}

// The end of `text` before its trailing white space: walks forward, remembering where the last
// code point that is not white space (or an invalid byte) ends. A last byte below 0x80 is a code
// point of its own (no sequence holds one), so one that is not white space ends the text at once.
size_t right_end(std::string_view text) {
  if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
      !is_white_space(static_cast<char32_t>(text.back())))
    return text.size();
  size_t end = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    bool valid = decode_next(text, pos, cp);
    if (!valid) ++pos;
    if (!valid || !is_white_space(cp)) end = pos;
  }
  return end;
}

}  // namespace

std::string trim_left(std::string_view text) { return std::string(text.substr(left_end(text))); }

std::string trim_right(std::string_view text) {
  return std::string(text.substr(0, right_end(text)));
}

std::string_view trimmed(std::string_view text) {
  std::string_view rest = text.substr(left_end(text));
  return rest.substr(0, right_end(rest));
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

std::string title_case(std::string_view text) {
  bool previous_cased = false;
  return map_code_points(text, [&](char32_t cp) {
    auto c = static_cast<utf8proc_int32_t>(cp);
    char32_t mapped = cp;
    bool cased = cp <= 0x10FFFF && is_cased(cp);
    if (cased)
      mapped = static_cast<char32_t>(previous_cased ? utf8proc_tolower(c) : utf8proc_toupper(c));
    previous_cased = cased;
    return mapped;
  });
}

std::string to_lower(std::string_view text) {
  return map_code_points(text, [](char32_t cp) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  });
}

std::string to_upper(std::string_view text) {
  return map_code_points(text, [](char32_t cp) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
  });
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  if (separator.empty()) throw ValueError("empty separator");
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t found = text.find(separator, start);
    if (found == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, found - start));
    start = found + separator.size();
  }
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t line_start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t cp_start = pos;
    char32_t cp;
    if (!decode_next(text, pos, cp)) {
      ++pos;
      continue;
    }
    bool boundary = cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x1C ||
                    cp == 0x1D || cp == 0x1E || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
    if (!boundary) continue;
    lines.emplace_back(text.substr(line_start, cp_start - line_start));
    if (cp == 0x0D && pos < text.size() && text[pos] == '\n') ++pos;
    line_start = pos;
  }
  if (line_start < text.size()) lines.emplace_back(text.substr(line_start));
  return lines;
}

}  // namespace plovet::base
