// The query engine: tools found by either name, arguments checked against the table (from the
// command line or as JSON), and the call of a tool with its page cut.

#include "talmeq_ostrel/tools/engine.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <ostream>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::engine {

namespace {

std::string flag_name(const std::string& name) {
  std::string flag = name;
  for (char& c : flag)
    if (c == '_') c = '-';
  return "--" + flag;
}

const Param* find_param(const Tool& tool, std::string_view name) {
  for (const auto& p : tool.params)
    if (p.name == name) return &p;
  return nullptr;
}

std::string type_name(Type type) {
  switch (type) {
    case Type::boolean: return "true or false";
    case Type::integer: return "an integer";
    case Type::text: return "a text";
    case Type::list: return "a list of texts";
  }
  return "";
}

[[noreturn]] void bad_value(const Tool& tool, const Param& p, const std::string& expected) {
  throw UsageError("Invalid value for " + p.name + " of " + tool.name + ": expected " + expected);
}

// Checks the bounds, choices and predicate of a value of the right type.
void check_form(const Tool& tool, const Param& p, const Value& v) {
  if (!p.choices.empty()) {
    for (const auto& c : p.choices)
      if (v == c) return;
    std::string list;
    for (const auto& c : p.choices) list += (list.empty() ? "" : ", ") + c;
    bad_value(tool, p, "one of " + list);
  }
  if (p.type == Type::integer && p.min < p.max &&
      (v.get<long long>() < p.min || v.get<long long>() > p.max))
    bad_value(tool, p, "an integer from " + std::to_string(p.min) + " to " + std::to_string(p.max));
  if (p.valid && !p.valid(v)) bad_value(tool, p, p.expected);
}

Value from_text(const Tool& tool, const Param& p, const std::string& text) {
  switch (p.type) {
    case Type::boolean:
      if (text == "true") return true;
      if (text == "false") return false;
      break;
    case Type::integer: {
      long long n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
      break;
    }
    case Type::text: return text;
    case Type::list: {
      Value items = Value::array();
      if (text.empty()) return items;
      for (auto& item : plovet::base::split(text, ",")) items.push_back(std::move(item));
      return items;
    }
  }
  bad_value(tool, p, type_name(p.type));
}

bool has_type(const Param& p, const Value& v) {
  switch (p.type) {
    case Type::boolean: return v.is_boolean();
    case Type::integer: return v.is_number_integer();
    case Type::text: return v.is_string();
    case Type::list:
      if (!v.is_array()) return false;
      for (const auto& item : v)
        if (!item.is_string()) return false;
      return true;
  }
  return false;
}

// Every parameter in table order: the given value, else the default; required ones must be given.
Value complete(const Tool& tool, const Value& given) {
  Value args = Value::object();
  for (const auto& p : tool.params) {
    auto it = given.find(p.name);
    if (it != given.end()) {
      check_form(tool, p, *it);
      args[p.name] = *it;
    } else if (p.required) {
      throw UsageError("Missing required argument " + p.name + " of " + tool.name);
    } else if (!p.dflt.is_null()) {
      args[p.name] = p.dflt;
    }
  }
  return args;
}

}  // namespace

const Tool* find_tool(std::string_view name) {
  std::string kebab(name);
  for (char& c : kebab)
    if (c == '_') c = '-';
  for (const auto& tool : tools::TOOLS())
    if (tool.name == kebab) return &tool;
  return nullptr;
}

Value args_from_flags(const Tool& tool, const std::vector<std::string>& argv) {
  Value given = Value::object();
  for (size_t i = 0; i < argv.size(); i += 2) {
    const std::string& flag = argv[i];
    const Param* p = nullptr;
    if (flag.starts_with("--")) {
      std::string name = flag.substr(2);
      for (char& c : name)
        if (c == '-') c = '_';
      p = find_param(tool, name);
    }
    if (!p) throw UsageError("Unknown option " + flag + " for " + tool.name);
    if (i + 1 >= argv.size()) throw UsageError("Option " + flag + " needs a value");
    given[p->name] = from_text(tool, *p, argv[i + 1]);
  }
  return complete(tool, given);
}

Value args_from_json(const Tool& tool, const Value& arguments) {
  if (arguments.is_null()) return complete(tool, Value::object());
  if (!arguments.is_object()) throw UsageError("Arguments of " + tool.name + " must be an object");
  Value given = Value::object();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const Param* p = find_param(tool, it.key());
    if (!p) throw UsageError("Unknown argument " + it.key() + " for " + tool.name);
    if (it->is_null()) continue;
    if (!has_type(*p, *it)) bad_value(tool, *p, type_name(p->type));
    given[p->name] = *it;
  }
  return complete(tool, given);
}

Value call(const Tool& tool, const Context& context, const Value& args) {
  if (tool.paging == Paging::whole_list)
    return toolkit::page_of(tool.item_key, tool.run(context, args), args);
  return tool.run(context, args);
}

Value call_whole(const Tool& tool, const Context& context, const Value& args) {
  if (tool.paging != Paging::in_sql && tool.paging != Paging::rescan)
    return tool.run(context, args);
  Value every = args;
  every["limit"] = toolkit::NO_LIMIT;
  every["offset"] = 0;
  return tool.run(context, every);
}

namespace {

// The compact text of one value, exactly as Value::dump(-1, ' ', false, replace) writes it; the
// common kinds are written here directly, as the library's writer goes through each string byte
// by byte, which is most of the time of a large answer.
struct JsonOut;
void append_json(const Value& value, JsonOut& out);

// Where the compact text goes: `text`, which is handed on to `stream` (when set) and emptied
// whenever it holds kSpillBytes or more after an item, so a large answer is written through one
// buffer of about that size instead of growing a string the size of the whole answer.
struct JsonOut {
  static constexpr std::size_t kSpillBytes = 64 * 1024;
  std::string text;
  std::ostream* stream = nullptr;

  void item_done() {
    if (!stream || text.size() < kSpillBytes) return;
    stream->write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
};

// Whether a byte goes into a JSON string as it is: ASCII from 0x20 up but '"' and '\\'.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The library's escape of `c`, one of '"', '\\' and the control characters below 0x20.
void append_escape(unsigned char c, std::string& out) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
      out += code;
    }
  }
}

// An ASCII string is written here, its runs of plain characters appended whole; a string with
// any byte from 0x80 up is written by the library, which checks its UTF-8 and replaces bad bytes.
void append_json_string(const std::string& text, std::string& out) {
  std::size_t start = out.size();
  out += '"';
  std::size_t run = 0;  // the first character not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (kPlainByte[c]) continue;
    if (c >= 0x80) {
      out.resize(start);
      out += Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
      return;
    }
    out.append(text, run, i - run);
    append_escape(c, out);
    run = i + 1;
  }
  out.append(text, run);
  out += '"';
}

template <typename Integer>
void append_integer(Integer number, std::string& out) {
  char digits[24];
  auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
  out.append(digits, end);
}

void append_json(const Value& value, JsonOut& out) {
  switch (value.type()) {
    case Value::value_t::object: {
      out.text += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out.text += ',';
        first = false;
        append_json_string(key, out.text);
        out.text += ':';
        append_json(item, out);
      }
      out.text += '}';
      return;
    }
    case Value::value_t::array: {
      out.text += '[';
      bool first = true;
      for (const Value& item : value) {
        if (!first) out.text += ',';
        first = false;
        append_json(item, out);
        out.item_done();
      }
      out.text += ']';
      return;
    }
    case Value::value_t::string:
      append_json_string(value.get_ref<const std::string&>(), out.text);
      return;
    case Value::value_t::number_integer:
      append_integer(value.get<std::int64_t>(), out.text);
      return;
    case Value::value_t::number_unsigned:
      append_integer(value.get<std::uint64_t>(), out.text);
      return;
    default: out.text += value.dump(-1, ' ', false, Value::error_handler_t::replace);
  }
}

}  // namespace

std::string to_json(const Value& answer) {
  JsonOut out;
  append_json(answer, out);
  return std::move(out.text);
}

void write_json(const Value& answer, std::ostream& stream) {
  JsonOut out{.text = {}, .stream = &stream};
  out.text.reserve(JsonOut::kSpillBytes * 2);
  append_json(answer, out);
  stream.write(out.text.data(), static_cast<std::streamsize>(out.text.size()));
}

std::string tool_help(const Tool& tool) {
  std::string text = "usage: talmeq-ostrel query " + tool.name;
  for (const auto& p : tool.params) text += p.required ? " " + flag_name(p.name) + " VALUE" : "";
  text += " [options]\n\n" + tool.summary + "\n\noptions:\n";
  for (const auto& p : tool.params) {
    std::string line = "  " + flag_name(p.name) + " (" + type_name(p.type) + ")";
    if (line.size() < 34)
      line.resize(34, ' ');
    else
      line += "  ";
    line += p.help;
    if (!p.dflt.is_null())
      line +=
          " (default: " + (p.dflt.is_string() ? p.dflt.get<std::string>() : p.dflt.dump()) + ")";
    if (p.required) line += " (required)";
    text += line + "\n";
  }
  return text;
}

std::string tools_help() {
  // The summaries start in one column, two spaces after the longest name.
  size_t width = 0;
  for (const auto& tool : tools::TOOLS()) width = std::max(width, tool.name.size());
  std::string text;
  for (const auto& tool : tools::TOOLS()) {
    std::string line = "  " + tool.name;
    line.resize(width + 4, ' ');
    text += line + tool.summary + "\n";
  }
  return text;
}

std::string stale_warning(const Staleness& stale) {
  return "the index could not be refreshed, answering from it as it is: " + stale.reason;
}

}  // namespace talmeq_ostrel::engine
