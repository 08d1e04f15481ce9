// Reading one line of ctags' JSON output into a Tag, through the JSON library's event interface:
// the members go straight into the Tag's fields, with no document built on the way (the output
// of a large tree runs to hundreds of thousands of lines).

#include <climits>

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

}  // namespace

std::optional<Tag> parse_tag_line(std::string_view line) {
  Tag tag;
  TagReader reader(tag);
  bool ok = Value::sax_parse(line.begin(), line.end(), &reader,
                             nlohmann::json::input_format_t::json, true);
  if (!ok || !reader.is_tag()) return std::nullopt;
  return tag;
}

}  // namespace talmeq_ostrel::ctags
