#pragma once
// Text operations that count in Unicode code points. Texts are UTF-8 std::strings.

#include <string>
#include <string_view>
#include <vector>

namespace plovet::base {

// The code points of `text`. Strict: invalid UTF-8 (bad sequences, overlong forms, surrogates,
// values above U+10FFFF) throws UnicodeDecodeError.
std::u32string decode_utf8(std::string_view text);
// Throws what decode_utf8 throws for `text`, builds nothing: the check of text that is kept as
// UTF-8.
void check_utf8(std::string_view text);
// Tolerant decode: each byte that does not start a valid sequence becomes one code point of the
// same value (U+0080..U+00FF), so lengths and cuts never fail. encode_utf8 maps such a code
// point back to its UTF-8 encoding, not to the original byte.
std::u32string decode_utf8_lossy(std::string_view text);
std::string encode_utf8(std::u32string_view text);
std::string encode_utf8(char32_t cp);
bool is_valid_utf8(std::string_view text);
// Decodes the one UTF-8 sequence at `pos` (strictly): stores its code point in `cp`, advances
// `pos` past it and returns true; returns false, leaving `pos`, when the bytes there do not form
// a valid sequence.
bool decode_next(std::string_view text, size_t& pos, char32_t& cp);

// Number of code points (tolerant decode).
size_t cp_length(std::string_view text);
// The first `n` code points of `text` (all of it when shorter).
std::string cp_cut(std::string_view text, size_t n);

// The White_Space property plus the information separators U+001C..U+001F. U+200B (zero-width
// space) and U+180E are not white space.
bool is_white_space(char32_t cp);
// `text` without white space at either end; the middle is untouched.
std::string trim(std::string_view text);
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);
// The part of `text` that trim() gives, as a view into `text` (no copy).
std::string_view trimmed(std::string_view text);

// Title case: a cased letter that directly follows another cased letter is lower-cased, every
// other cased letter is upper-cased; other characters are kept ("hello-world 2go" -> "Hello-World
// 2Go").
std::string title_case(std::string_view text);
// Unicode simple lower and upper case mapping per code point.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Splits at every occurrence of `separator` (non-empty) and keeps empty pieces:
// "a,,b," -> {"a", "", "b", ""}; "" -> {""}.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Splits into lines at the line boundaries of Python's str.splitlines (LF, CR, CR LF, VT, FF,
// U+001C..U+001E, U+0085, U+2028, U+2029); the boundaries are dropped and a final boundary gives
// no empty last line ("a\nb\n" -> {"a", "b"}; "" -> {}).
std::vector<std::string> split_lines(std::string_view text);

}  // namespace plovet::base
