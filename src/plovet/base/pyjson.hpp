#pragma once
// The JSON text forms of the engine, in one place: the indented layout of reports and state
// files, the compact one-line form, the escaping rules, the float forms and a strict reader.
// Values are insertion-ordered (plovet::base::Value), so members keep the order they were
// inserted or read in.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "plovet/base/value.hpp"

namespace plovet::base::pyjson {

// Containers nested deeper than this are refused by both the reader and the writer, so neither
// can exhaust the stack.
inline constexpr int kMaxDepth = 1000;

// The JSON text of `value`.
//
// Layout: with an `indent` of n, every member of a non-empty object and every element of a
// non-empty array stands on its own line, indented by n spaces per level (a negative n counts
// as 0: line breaks without indentation); each such line but the last of its container ends
// with "," (no trailing space); the closing bracket stands on its own line at the level of its
// container; keys are followed by ": ". Without an indent the text is one line with ", "
// between items and ": " after keys. Empty containers are "[]" and "{}". No line break follows
// the last bracket.
//
// Scalars: true, false, null; integers in decimal; finite floats in their shortest form that
// reads back (float_repr: "1.0", "0.0001", "1e+16"); NaN, Infinity and -Infinity as those bare
// words; a number_text() value as its text.
//
// Strings and keys: \" \\ \b \f \n \r \t as two-character escapes, every other character below
// U+0020 as \u00XX ("/" is not escaped). With `ensure_ascii` DEL and every non-ASCII character
// become \uXXXX escapes (four lower-case hex digits; characters above U+FFFF as a surrogate
// pair), so the text is pure ASCII; without it they are written as UTF-8. Bytes of a string
// that are not valid UTF-8 are written as U+FFFD, one per byte that starts no valid sequence.
//
// Throws ValueError "Out of range float values are not JSON compliant" when `allow_nan` is
// false and the value holds a NaN or an infinity; ValueError when containers nest deeper than
// kMaxDepth; TypeError for a binary value (other than number_text) or a discarded value.
std::string dumps(const Value& value, std::optional<int> indent = std::nullopt,
                  bool ensure_ascii = true, bool allow_nan = true);

// Writes the text dumps() returns onto `out`, in pieces, without building the whole text
// first. Throws as dumps() does (text written before the throw stays in `out`). Does not check
// the state of `out`: the caller does, after flushing or closing it.
void dump(const Value& value, std::ostream& out, std::optional<int> indent = std::nullopt,
          bool ensure_ascii = true, bool allow_nan = true);

// The layout of reports and state files: dumps(value, 2), pure ASCII.
std::string dump_report(const Value& value);

// The value of the JSON text `text` (UTF-8).
//
// Reads exactly one value with optional white space (space, tab, LF, CR) around it. NaN,
// Infinity and -Infinity are read as floats. Objects keep their members in document order; of a
// key repeated within one object the last value wins, at the position of the first. Integers
// that fit in 64 bits stay integers (signed, or unsigned above the signed range); wider ones
// and every number with a fraction or exponent become doubles (beyond the double range:
// infinity, below it: zero). A \u escape of a surrogate that is not part of a pair reads as
// U+FFFD, so every string read is valid UTF-8.
//
// Throws JsonDecodeError, with a message "<what>: line L column C (char P)" (line and column
// from 1, P from 0, counted in characters), for: a leading byte-order mark, empty or malformed
// text, data after the value, raw control characters or invalid UTF-8 inside a string, and
// containers nested deeper than kMaxDepth.
Value loads(std::string_view text);

// loads(), except that a number whose value would not be written back as the same text (an
// integer wider than 64 bits, a number beyond the double range or finer than a double holds, a
// form such as "1.50" or "1E5") is read as number_text() of its text, so that a file read and
// written again keeps every number as it was written. For files whose numbers the reader only
// passes through. Throws as loads().
Value loads_keeping_numbers(std::string_view text);

// A value that dumps() and dump() write as `text`, the literal text of a JSON number (a binary
// value of the subtype kNumberTextSubtype; the caller gives text of the JSON number grammar).
inline constexpr std::uint64_t kNumberTextSubtype = 0x4e;
Value number_text(std::string_view text);

}  // namespace plovet::base::pyjson
