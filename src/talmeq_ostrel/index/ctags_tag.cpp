// Reading one line of ctags' JSON output into a Tag: the common line (one flat object of ASCII
// text and small integers) by a reader of its own, any other through the JSON library's event
// interface. Either way the members go straight into the Tag's fields, with no document built on
// the way (the output of a large tree runs to hundreds of thousands of lines).

#include <climits>
#include <string>
#include <string_view>

#include "talmeq_ostrel/index/ctags.hpp"

namespace talmeq_ostrel::ctags {

namespace {

// Collects the members of the line's top-level object; members of nested values are skipped.
class TagReader {
 public:
  explicit TagReader(Tag& tag) : tag_(tag) {}
  bool is_tag() const { return is_tag_; }

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(long long n) {
    if (depth_ == 1 && n >= INT_MIN && n <= INT_MAX) number(static_cast<int>(n));
    return scalar();
  }
  bool number_unsigned(unsigned long long n) {
    if (depth_ == 1 && n <= INT_MAX) number(static_cast<int>(n));
    return scalar();
  }
  bool number_float(double, const std::string&) { return scalar(); }
  bool string(std::string& text) {
    if (depth_ == 1) {
      if (key_ == "_type")
        is_tag_ = text == "tag";
      else if (std::string* field = text_field())
        *field = std::move(text);
    }
    return scalar();
  }
  bool binary(std::vector<std::uint8_t>&) { return scalar(); }
  bool start_object(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    if (depth_ == 1) key_ = std::move(name);
    return true;
  }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  bool scalar() { return top_level_seen_ || depth_ > 0; }
  bool open() {
    if (depth_ == 0 && top_level_seen_) return false;
    top_level_seen_ = true;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  void number(int n) {
    if (key_ == "line")
      tag_.line = n;
    else if (key_ == "end")
      tag_.end = n;
  }
  std::string* text_field() {
    if (key_ == "name") return &tag_.name;
    if (key_ == "path") return &tag_.path;
    if (key_ == "language") return &tag_.language;
    if (key_ == "kind") return &tag_.kind;
    if (key_ == "scope") return &tag_.scope;
    if (key_ == "scopeKind") return &tag_.scope_kind;
    if (key_ == "signature") return &tag_.signature;
    if (key_ == "access") return &tag_.access;
    if (key_ == "inherits") return &tag_.inherits;
    return nullptr;
  }

  Tag& tag_;
  std::string key_;
  int depth_ = 0;
  bool top_level_seen_ = false;
  bool is_tag_ = false;
};

// Reads the lines the JSON library would read the same way, several times faster: one object
// whose members are text of ASCII characters (escapes other than \u included), integers of at
// most nine digits, true, false or null, laid out as JSON allows. read() says "unsure" of any
// other line, which the library then reads (and judges).
class PlainLine {
 public:
  enum class Verdict { Tag, NotTag, Unsure };

  explicit PlainLine(std::string_view line) : line_(line) {}

  Verdict read(Tag& tag) {
    TagReader reader(tag);
    std::string key, text;
    if (!skip_to('{') || !reader.start_object(0)) return Verdict::Unsure;
    do {
      if (!skip_to('"') || !read_text(key) || !skip_to(':')) return Verdict::Unsure;
      reader.key(key);
      skip_space();
      int number = 0;
      if (at_ < line_.size() && line_[at_] == '"') {
        ++at_;
        if (!read_text(text)) return Verdict::Unsure;
        reader.string(text);
      } else if (read_number(number)) {
        reader.number_integer(number);
      } else if (!read_literal()) {
        return Verdict::Unsure;
      }
      skip_space();
    } while (at_ < line_.size() && line_[at_++] == ',');
    if (at_ == 0 || line_[at_ - 1] != '}') return Verdict::Unsure;
    skip_space();
    if (at_ != line_.size()) return Verdict::Unsure;
    return reader.is_tag() ? Verdict::Tag : Verdict::NotTag;
  }

 private:
  void skip_space() {
    while (at_ < line_.size() &&
           std::string_view(" \t\n\r").find(line_[at_]) != std::string_view::npos)
      ++at_;
  }
  // Skips blanks and the character `c`; false when another comes first.
  bool skip_to(char c) {
    skip_space();
    return at_ < line_.size() && line_[at_++] == c;
  }
  // The text after an opening quote, up to its closing one, taken a run of plain characters at
  // a time.
  bool read_text(std::string& text) {
    text.clear();
    for (;;) {
      size_t run = at_;
      while (run < line_.size() && plain(line_[run])) ++run;
      text.append(line_.substr(at_, run - at_));
      at_ = run;
      if (at_ == line_.size()) return false;
      char c = line_[at_++];
      if (c == '"') return true;
      if (c != '\\' || at_ == line_.size()) return false;
      constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      size_t which = kFrom.find(line_[at_++]);
      if (which == std::string_view::npos) return false;
      text.push_back(kTo[which]);
    }
  }
  // A character that stands for itself in JSON text and is ASCII.
  static bool plain(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
  }
  // An integer of at most nine digits, without leading zeros, fraction or exponent.
  bool read_number(int& number) {
    size_t start = at_;
    bool negative = at_ < line_.size() && line_[at_] == '-';
    if (negative) ++at_;
    size_t digits = at_;
    while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') {
      if (at_ - digits < 9) number = number * 10 + (line_[at_] - '0');
      ++at_;
    }
    size_t count = at_ - digits;
    bool plain =
        count > 0 && count <= 9 && (line_[digits] != '0' || count == 1) &&
        (at_ == line_.size() || std::string_view(".eE").find(line_[at_]) == std::string_view::npos);
    if (!plain) {
      at_ = start;
      return false;
    }
    if (negative) number = -number;
    return true;
  }
  bool read_literal() {
    for (std::string_view word : {"true", "false", "null"})
      if (line_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    return false;
  }

  std::string_view line_;
  size_t at_ = 0;
};

}  // namespace

std::optional<Tag> parse_tag_line(std::string_view line) {
  Tag tag;
  switch (PlainLine(line).read(tag)) {
    case PlainLine::Verdict::Tag: return tag;
    case PlainLine::Verdict::NotTag: return std::nullopt;
    case PlainLine::Verdict::Unsure: tag = Tag(); break;
  }
  TagReader reader(tag);
  bool ok = Value::sax_parse(line.begin(), line.end(), &reader,
                             nlohmann::json::input_format_t::json, true);
  if (!ok || !reader.is_tag()) return std::nullopt;
  return tag;
}

}  // namespace talmeq_ostrel::ctags
