/*
 * Converts Value trees to JSON text and back. Writer walks a value recursively and appends to a
 * string buffer: dumps() takes the whole buffer, while dump() passes it to a stream each time it
 * reaches 64 KiB or more. Every container goes through enter(), which stops nesting at kMaxDepth.
 * Reader is a recursive-descent parser over a string_view with one cursor, pos_, which each read_
 * method moves past what it consumed; errors go through fail() with a position counted in
 * characters. MemberIndex lets read_object find repeated keys without quadratic scans, and
 * loads_keeping_numbers() makes read_number keep as number_text() any number whose written form
 * would differ.
 */
#include "plovet/base/pyjson.hpp"

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include <fmt/format.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::base::pyjson {
namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

constexpr char32_t kReplacement = 0xFFFD;

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
 public:
  // Any `indent`, even zero or negative, selects the indented layout, and only its width is
  // clamped to 0, so indent 0 and indent -3 both give line breaks with no spaces. A null `sink`
  // keeps all output in buf_ for take().
  Writer(std::optional<int> indent, bool ensure_ascii, bool allow_nan, std::ostream* sink)
      : indented_(indent.has_value()),
        indent_width_(indent && *indent > 0 ? static_cast<size_t>(*indent) : 0),
        ensure_ascii_(ensure_ascii),
        allow_nan_(allow_nan),
        sink_(sink) {}

  // Dispatches on the stored type. Containers recurse with `depth` as their nesting level, and the
  // top-level value is depth 0. A discarded value leaves the switch and reaches the throw.
  void write(const Value& v, int depth) {
    switch (v.type()) {
      case Value::value_t::null: put("null"); return;
      case Value::value_t::boolean: put(v.get<bool>() ? "true" : "false"); return;
      case Value::value_t::number_integer: put_integer(v.get<std::int64_t>()); return;
      case Value::value_t::number_unsigned: put_integer(v.get<std::uint64_t>()); return;
      case Value::value_t::number_float: write_float(v.get<double>()); return;
      case Value::value_t::string: write_string(v.get_ref<const std::string&>()); return;
      case Value::value_t::array: write_array(v, depth); return;
      case Value::value_t::object: write_object(v, depth); return;
      case Value::value_t::binary: write_binary(v.get_binary()); return;
      case Value::value_t::discarded: break;
    }
    throw TypeError("Object of type discarded is not JSON serializable");
  }

  // dumps() calls this once after write() on a writer without a sink; it moves the whole text out.
  std::string take() { return std::move(buf_); }

  // Writes buf_ to the sink and empties it. Without a sink it does nothing, so the text stays for
  // take().
  void flush() {
    if (sink_ && !buf_.empty()) {
      sink_->write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
      buf_.clear();
    }
  }

 private:
  // The threshold is checked only in put(). write_string, put_u_escape and break_line append to
  // buf_ directly, so the buffer can grow past it until the next put() flushes.
  static constexpr size_t kFlushSize = 1 << 16;

  void put(std::string_view text) {
    buf_ += text;
    if (sink_ && buf_.size() >= kFlushSize) flush();
  }

  template <typename Int>
  void put_integer(Int n) {
    // 24 bytes hold the longest text either type produces: 20 characters for INT64_MIN with its
    // sign, 20 digits for UINT64_MAX. So to_chars never runs out of room here.
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof digits, n);
    put(std::string_view(digits, static_cast<size_t>(res.ptr - digits)));
  }

  void write_float(double x) {
    if (std::isfinite(x)) {
      put(float_repr(x));
      return;
    }
    if (!allow_nan_) throw ValueError("Out of range float values are not JSON compliant");
    // isnan is tested first, so a NaN of either sign is written as "NaN"; only infinities look at
    // the sign.
    put(std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity"));
  }

  // Only the literal text of a number has a JSON form.
  void write_binary(const Value::binary_t& bytes) {
    // Only values made by number_text() pass the subtype test, and their bytes are written raw:
    // unquoted and unescaped.
    if (!bytes.has_subtype() || bytes.subtype() != kNumberTextSubtype)
      throw TypeError("Object of type bytes is not JSON serializable");
    put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Before an item of a container at `depth`: the line break and indentation of the indented
  // layout, nothing in the compact one.
  void break_line(int depth) {
    if (!indented_) return;
    put("\n");
    // With width 2 at depth 3 this appends 6 spaces; width 0 leaves only the line break.
    buf_.append(indent_width_ * static_cast<size_t>(depth), ' ');
  }

  void enter(int depth) {
    // The top-level container is depth 0, so kMaxDepth nested containers (depths 0 to 999) are
    // accepted and the next one throws.
    if (depth >= kMaxDepth) throw ValueError("Nesting too deep to write as JSON");
  }

  // In the indented layout a line break follows the comma, so no space is added; in the compact
  // layout the items share one line.
  std::string_view item_separator() const { return indented_ ? "," : ", "; }

  void write_array(const Value& v, int depth) {
    enter(depth);
    // Empty containers are written inline even in the indented layout, with no line break inside.
    if (v.empty()) {
      put("[]");
      return;
    }
    put("[");
    bool first = true;
    for (const Value& item : v) {
      if (!first) put(item_separator());
      first = false;
      // Items sit one level deeper than their bracket; the closing bracket's break_line(depth)
      // brings the indentation back.
      break_line(depth + 1);
      write(item, depth + 1);
    }
    break_line(depth);
    put("]");
  }

  void write_object(const Value& v, int depth) {
    enter(depth);
    if (v.empty()) {
      put("{}");
      return;
    }
    put("{");
    bool first = true;
    for (const auto& [key, item] : v.items()) {
      if (!first) put(item_separator());
      first = false;
      break_line(depth + 1);
      // Keys go through the same escaping as string values, including ensure_ascii.
      write_string(key);
      put(": ");
      write(item, depth + 1);
    }
    break_line(depth);
    put("}");
  }

  void put_u_escape(char32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    char esc[6] = {'\\',
                   'u',
                   kHex[(unit >> 12) & 0xF],
                   kHex[(unit >> 8) & 0xF],
                   kHex[(unit >> 4) & 0xF],
                   kHex[unit & 0xF]};
    buf_.append(esc, sizeof esc);
  }

  // A character at or above DEL (or U+FFFD standing for an invalid byte).
  void put_wide(char32_t cp, std::string_view original) {
    // Without ensure_ascii the input bytes are copied unchanged. An empty `original` marks a
    // replacement character, which has no valid input bytes of its own, so it is encoded from
    // `cp`.
    if (!ensure_ascii_) {
      if (original.empty())
        buf_ += encode_utf8(cp);
      else
        buf_ += original;
      return;
    }
    // Above U+FFFF the code point is split into a UTF-16 pair. For U+1F600, v = 0xF600, the high
    // unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      put_u_escape(0xD800 + (v >> 10));
      put_u_escape(0xDC00 + (v & 0x3FF));
    } else {
      put_u_escape(cp);
    }
  }

  void write_string(std::string_view s) {
    buf_ += '"';
    size_t pos = 0;
    while (pos < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[pos]);
      // Printable ASCII other than quote and backslash is copied in runs; the inner loop finds
      // where the run ends so each run is a single append.
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
        size_t end = pos + 1;
        while (end < s.size()) {
          unsigned char c = static_cast<unsigned char>(s[end]);
          if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
          ++end;
        }
        buf_.append(s.substr(pos, end - pos));
        pos = end;
        continue;
      }
      switch (b) {
        case '"':
          buf_ += "\\\"";
          ++pos;
          continue;
        case '\\':
          buf_ += "\\\\";
          ++pos;
          continue;
        case '\b':
          buf_ += "\\b";
          ++pos;
          continue;
        case '\f':
          buf_ += "\\f";
          ++pos;
          continue;
        case '\n':
          buf_ += "\\n";
          ++pos;
          continue;
        case '\r':
          buf_ += "\\r";
          ++pos;
          continue;
        case '\t':
          buf_ += "\\t";
          ++pos;
          continue;
        default: break;
      }
      if (b < 0x20) {
        put_u_escape(b);
        ++pos;
        continue;
      }
      // DEL is plain ASCII, so it needs no decoding; it is escaped only under ensure_ascii.
      if (b == 0x7F) {
        if (ensure_ascii_)
          put_u_escape(b);
        else
          buf_ += static_cast<char>(b);
        ++pos;
        continue;
      }
      size_t next = pos;
      char32_t cp;
      // On failure only the first byte is replaced and skipped, and decoding restarts at the next
      // byte. So the truncated sequence E2 82 yields two U+FFFD, one per byte.
      if (!decode_next(s, next, cp)) {
        put_wide(kReplacement, {});
        ++pos;
      } else {
        // `next` now points past the whole sequence, so the slice is exactly the original bytes of
        // the character.
        put_wide(cp, s.substr(pos, next - pos));
        pos = next;
      }
    }
    // The closing quote goes through put(), which gives a streaming writer its flush check after a
    // long string.
    put("\"");
  }

  // True for any given indent, even zero or negative; indent_width_ alone carries the clamped
  // width.
  bool indented_;
  size_t indent_width_;
  bool ensure_ascii_;
  bool allow_nan_;
  std::ostream* sink_;
  // Pending output. With a sink, flush() drains it; without one, it collects the whole text.
  std::string buf_;
};

// ---------------------------------------------------------------------------------------------
// Reader

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hex digit in either case, or -1 so read_hex4 can reject the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number text (already checked against the JSON number grammar) as a double,
// including the values beyond the double range: infinity above, zero below.
double parse_double(std::string_view text) {
  double d = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  // from_chars reports text such as 1e400 or 1e-400 as out of range instead of giving a value, so
  // that text goes on to strtod.
  if (res.ec == std::errc()) return d;
  // Out of range. strtod with the C locale gives the rounded limit (HUGE_VAL or 0).
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod needs a NUL-terminated string, which a slice of the string_view does not give.
  std::string copy(text);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// Finds members of the object being read by key. Small objects are searched in place; larger
// ones get a hash index so reading stays linear in the size of the text.
class MemberIndex {
 public:
  // Keeps a reference to the object's member list, so the index must not outlive the Value being
  // built.
  explicit MemberIndex(Value::object_t& members) : members_(members) {}

  Value* find(const std::string& key) {
    // Once the index is built it answers every lookup. Before that, with fewer than kIndexFrom
    // members, a linear scan is cheap.
    if (!index_.empty()) {
      auto it = index_.find(key);
      // The index stores positions rather than pointers. Members are only ever appended, so the
      // positions stay correct.
      return it == index_.end() ? nullptr : &(members_.begin() + it->second)->second;
    }
    for (auto& member : members_)
      if (member.first == key) return &member.second;
    return nullptr;
  }

  // read_object calls find() first, so `key` is never already present and the index keeps one
  // entry per key.
  void add(std::string key, Value value) {
    members_.emplace_back(std::move(key), std::move(value));
    if (!index_.empty()) {
      index_.emplace(members_.back().first, members_.size() - 1);
    } else if (members_.size() >= kIndexFrom) {
      size_t i = 0;
      for (const auto& member : members_) index_.emplace(member.first, i++);
    }
  }

 private:
  static constexpr size_t kIndexFrom = 16;
  Value::object_t& members_;
  std::unordered_map<std::string, size_t> index_;
};

class Reader {
 public:
  // Keeps only a view of `text`, so the text must outlive the reader. `keep_number_text` makes
  // read_number keep number text.
  Reader(std::string_view text, bool keep_number_text)
      : s_(text), keep_number_text_(keep_number_text) {}

  Value read_document() {
    // The BOM check comes before skip_space, so a BOM is reported at position 0 whatever follows
    // it.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", 0);
    skip_space();
    Value result = read_value(0);
    skip_space();
    // White space after the value is allowed; anything else is reported at its first byte.
    if (pos_ != s_.size()) fail("Extra data", pos_);
    return result;
  }

 private:
  // Throws JsonDecodeError for the byte offset `at`; the message counts characters.
  [[noreturn]] void fail(std::string_view what, size_t at) const {
    // Continuation bytes are skipped so each UTF-8 character counts once, and a newline resets the
    // column. For the text "é" x with `at` on the x (byte 5), bytes 0, 1, 3 and 4 are counted,
    // which gives char 4 and column 5.
    size_t line = 1, column = 1, chars = 0;
    for (size_t i = 0; i < at && i < s_.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(s_[i]);
      if (is_continuation(b)) continue;
      ++chars;
      if (b == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonDecodeError(
        fmt::format("{}: line {} column {} (char {})", what, line, column, chars));
  }

  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  // substr stops at the end of the text, so a word longer than what remains does not match.
  bool looking_at(std::string_view word) const { return s_.substr(pos_, word.size()) == word; }

  void skip_space() {
    while (pos_ < s_.size() && is_json_space(s_[pos_])) ++pos_;
  }

  Value read_value(int depth) {
    // This is reached at the end of input, for example after "[" or "[1,".
    if (pos_ >= s_.size()) fail("Expecting value", pos_);
    switch (s_[pos_]) {
      case '"': return read_string();
      case '{': return read_object(depth);
      case '[': return read_array(depth);
      default: break;
    }
    struct Word {
      std::string_view text;
      Value value;
    };
    // Built on the first call. -Infinity must be tried here, because read_number would take the
    // '-' and then fail on 'I'. Matching only checks a prefix: "NaNx" reads NaN and leaves x for
    // the caller to report as extra data.
    static const Word kWords[] = {
        {"null", nullptr},     {"true", true},         {"false", false},
        {"NaN", std::nan("")}, {"Infinity", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
    };
    for (const Word& word : kWords) {
      if (looking_at(word.text)) {
        pos_ += word.text.size();
        return word.value;
      }
    }
    // Anything else, including lower-case "nan", goes to read_number, which reports Expecting
    // value when no digit starts it.
    return read_number();
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?  A "." or exponent marker without digits
  // after it is left unread, for the caller to report.
  Value read_number() {
    size_t start = pos_;
    size_t i = pos_;
    // A leading '-' is taken but '+' is not, so "+1" fails on its first byte.
    if (i < s_.size() && s_[i] == '-') ++i;
    // A leading zero ends the integer part: "01" reads as 0 and leaves "1" unread.
    if (i < s_.size() && s_[i] == '0') {
      ++i;
    } else if (i < s_.size() && s_[i] >= '1' && s_[i] <= '9') {
      while (i < s_.size() && is_digit(s_[i])) ++i;
    } else {
      fail("Expecting value", start);
    }
    bool integral = true;
    // A fraction needs a digit after '.', so "1." stops before the '.'.
    if (i + 1 < s_.size() && s_[i] == '.' && is_digit(s_[i + 1])) {
      integral = false;
      i += 2;
      while (i < s_.size() && is_digit(s_[i])) ++i;
    }
    // The exponent is taken only if a digit follows the optional sign; otherwise `i` stays before
    // the 'e'.
    if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
      size_t j = i + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && is_digit(s_[j])) {
        integral = false;
        i = j;
        while (i < s_.size() && is_digit(s_[i])) ++i;
      }
    }
    pos_ = i;
    std::string_view text = s_.substr(start, i - start);
    Value value = number_value(text, integral);
    // Text that comes back unchanged keeps its parsed value; other text is kept literally. For
    // example, "1.50" parses to 1.5, which dumps as "1.5", so it is kept as number_text("1.50").
    // Likewise "-0" parses to integer 0, which dumps as "0", so it is kept too.
    if (keep_number_text_ && dumps(value) != text) return number_text(text);
    return value;
  }

  // The value of the number `text`: an integer when it is `integral` and fits in 64 bits, else a
  // double.
  static Value number_value(std::string_view text, bool integral) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Tries int64 first, then uint64 for text without a '-'. "9223372036854775808" overflows int64
    // but fits uint64; "18446744073709551616" overflows both and becomes a double.
    if (integral) {
      std::int64_t n;
      if (std::from_chars(first, last, n).ec == std::errc()) return n;
      std::uint64_t u;
      if (text[0] != '-' && std::from_chars(first, last, u).ec == std::errc()) return u;
    }
    return parse_double(text);
  }

  void enter(int depth) const {
    // pos_ is still on the opening bracket, so the error points at the container that is one level
    // too deep.
    if (depth >= kMaxDepth) fail("Maximum nesting depth exceeded", pos_);
  }

  Value read_array(int depth) {
    enter(depth);
    ++pos_;  // '['
    Value result = Value::array();
    skip_space();
    // An empty array is accepted only straight after '['. After a ',' read_value runs again, so
    // "[1,]" fails with Expecting value at the ']'.
    if (at(']')) {
      ++pos_;
      return result;
    }
    while (true) {
      result.push_back(read_value(depth + 1));
      skip_space();
      if (at(']')) {
        ++pos_;
        return result;
      }
      if (!at(',')) fail("Expecting ',' delimiter", pos_);
      ++pos_;
      skip_space();
    }
  }

  Value read_object(int depth) {
    enter(depth);
    ++pos_;  // '{'
    Value result = Value::object();
    // The members are written straight into result's member list through this index, which goes
    // out of scope when result is returned.
    MemberIndex members(result.get_ref<Value::object_t&>());
    skip_space();
    if (at('}')) {
      ++pos_;
      return result;
    }
    while (true) {
      // This check runs on every loop, also after a ',', so a trailing comma is reported as a
      // missing property name.
      if (!at('"')) fail("Expecting property name enclosed in double quotes", pos_);
      std::string key = read_string_text();
      skip_space();
      if (!at(':')) fail("Expecting ':' delimiter", pos_);
      ++pos_;
      skip_space();
      Value item = read_value(depth + 1);
      // A repeated key overwrites the earlier value in place: {"a":1,"b":2,"a":3} becomes
      // {"a":3,"b":2}.
      if (Value* existing = members.find(key))
        *existing = std::move(item);
      else
        members.add(std::move(key), std::move(item));
      skip_space();
      if (at('}')) {
        ++pos_;
        return result;
      }
      if (!at(',')) fail("Expecting ',' delimiter", pos_);
      ++pos_;
      skip_space();
    }
  }

  Value read_string() { return read_string_text(); }

  // The four hex digits at `from` as a number, or -1.
  int read_hex4(size_t from) const {
    // Callers have already checked that four bytes exist at `from`, so this reads them without a
    // bounds check.
    int unit = 0;
    for (size_t i = from; i < from + 4; ++i) {
      int digit = hex_value(s_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  // The escape at the backslash `pos_`, appended to `out`.
  void read_escape(std::string& out, size_t string_start) {
    size_t backslash = pos_;
    if (backslash + 1 >= s_.size()) fail("Unterminated string starting at", string_start);
    char kind = s_[backslash + 1];
    // kFrom and kTo line up by index: the escape letter at position k maps to the character at
    // position k of kTo.
    static constexpr std::string_view kFrom = "\"\\/bfnrt";
    static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
    if (size_t k = kFrom.find(kind); k != std::string_view::npos) {
      out += kTo[k];
      pos_ = backslash + 2;
      return;
    }
    if (kind != 'u') fail("Invalid \\escape", backslash);
    // Four hex digits, and at least one more character (the string must still be closed).
    if (backslash + 6 >= s_.size()) fail("Invalid \\uXXXX escape", backslash + 1);
    int unit = read_hex4(backslash + 2);
    if (unit < 0) fail("Invalid \\uXXXX escape", backslash + 1);
    pos_ = backslash + 6;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF && backslash + 12 < s_.size() &&
        s_[backslash + 6] == '\\' && s_[backslash + 7] == 'u') {
      int low = read_hex4(backslash + 8);
      if (low < 0) fail("Invalid \\uXXXX escape", backslash + 7);
      // If the second escape is not a low surrogate, pos_ stays at backslash+6, the high half
      // becomes U+FFFD, and the second escape is read on its own.
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
        pos_ = backslash + 12;
      }
    }
    // A surrogate that is not part of a pair has no UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
    out += encode_utf8(cp);
  }

  std::string read_string_text() {
    size_t start = pos_;
    ++pos_;  // '"'
    std::string out;
    while (true) {
      size_t run = pos_;
      // Plain ASCII is copied in runs; a quote, a backslash, a control byte or a non-ASCII byte
      // ends a run.
      while (run < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(s_.substr(pos_, run - pos_));
      pos_ = run;
      // Reached when the text ends before the closing quote; the error points at the opening
      // quote.
      if (pos_ >= s_.size()) fail("Unterminated string starting at", start);
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        read_escape(out, start);
      } else if (c < 0x20) {
        fail("Invalid control character at", pos_);
      } else {
        size_t next = pos_;
        char32_t cp;
        // Valid multi-byte sequences are copied byte for byte, so the result keeps the input's
        // UTF-8 unchanged.
        if (!decode_next(s_, next, cp)) fail("Invalid UTF-8 at", pos_);
        out.append(s_.substr(pos_, next - pos_));
        pos_ = next;
      }
    }
  }

  std::string_view s_;
  bool keep_number_text_;
  // Byte offset of the next unread byte. Each read method leaves it just past what it consumed.
  size_t pos_ = 0;
};

}  // namespace

std::string dumps(const Value& value, std::optional<int> indent, bool ensure_ascii,
                  bool allow_nan) {
  Writer writer(indent, ensure_ascii, allow_nan, nullptr);
  writer.write(value, 0);
  return writer.take();
}

void dump(const Value& value, std::ostream& out, std::optional<int> indent, bool ensure_ascii,
          bool allow_nan) {
  Writer writer(indent, ensure_ascii, allow_nan, &out);
  // The catch flushes what was written before the error so the stream gets it, then rethrows the
  // same exception.
  try {
    writer.write(value, 0);
  } catch (...) {
    writer.flush();
    throw;
  }
  writer.flush();
}

// ensure_ascii and allow_nan keep their defaults, so the text is pure ASCII and non-finite floats
// are written as bare words.
std::string dump_report(const Value& value) { return dumps(value, 2); }

Value loads(std::string_view text) { return Reader(text, false).read_document(); }

Value loads_keeping_numbers(std::string_view text) { return Reader(text, true).read_document(); }

// Copies the text's bytes into a binary value tagged kNumberTextSubtype; write_binary recognises
// the tag and writes the bytes unchanged.
Value number_text(std::string_view text) {
  return Value::binary(Value::binary_t::container_type(text.begin(), text.end()),
                       kNumberTextSubtype);
}

}  // namespace plovet::base::pyjson
