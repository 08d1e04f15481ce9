// Placeholder names of ctags' parsers and their removal (placeholders.hpp).

#include "talmeq_ostrel/lang/common/placeholders.hpp"

#include <cctype>
#include <string>
#include <unordered_map>

namespace talmeq_ostrel::ctags {

namespace {

constexpr std::string_view kPlaceholderPrefixes[] = {"AnonymousFunction", "AnonymousClass",
                                                     "__anon"};
// Placeholders written without a number: the lambdas and anonymous functions of Kotlin's parser.
constexpr std::string_view kPlaceholderNames[] = {"<lambda>", "<anonymous>"};

// Whether `tag` is a class without a name: a placeholder class, or the class TypeScript's parser
// names after the keyword that follows `class` in `export default class extends Base`.
bool unnamed_class(const Tag& tag) {
  if (tag.kind != "class") return false;
  return tag.name.starts_with("AnonymousClass")
             ? is_placeholder_name(tag.name)
             : tag.language == "TypeScript" && tag.name == "extends";
}

// The scope written with the tag's own name: the scope its members name.
std::string member_scope(const Tag& tag) {
  if (tag.scope.empty()) return tag.name;
  return tag.scope + (tag.scope.find("::") != std::string::npos ? "::" : ".") + tag.name;
}

// `scope` without its placeholder parts ("a.AnonymousFunction1f.b" -> "a.b"); a first part that
// is the top-level class without a name `unnamed` becomes `file_name`.
std::string named_scope(std::string_view scope, std::string_view unnamed,
                        std::string_view file_name) {
  std::string_view sep = scope.find("::") != std::string_view::npos ? "::" : ".";
  std::string out;
  size_t start = 0;
  while (start <= scope.size()) {
    size_t end = scope.find(sep, start);
    if (end == std::string_view::npos) end = scope.size();
    std::string_view part = scope.substr(start, end - start);
    if (start == 0 && !unnamed.empty() && part == unnamed) part = file_name;
    if (!part.empty() && (part == file_name || !is_placeholder_name(part))) {
      if (!out.empty()) out += sep;
      out += part;
    }
    start = end + sep.size();
  }
  return out;
}

}  // namespace

bool is_placeholder_name(std::string_view name) {
  for (auto whole : kPlaceholderNames)
    if (name == whole) return true;
  for (auto prefix : kPlaceholderPrefixes) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    bool hex = true;
    for (char c : name.substr(prefix.size()))
      hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (hex) return true;
  }
  return false;
}

std::string file_class_name(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string out(name.substr(0, name.find('.')));
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' &&
        static_cast<unsigned char>(c) < 0x80)
      c = '_';
  return out;
}

bool holds_placeholders(const std::vector<Tag>& tags) {
  for (const auto& tag : tags)
    if (unnamed_class(tag)) return true;
  auto in_tag = [](const Tag& tag, std::string_view part) {
    return tag.name.starts_with(part) || tag.scope.find(part) != std::string::npos;
  };
  for (const auto& tag : tags) {
    for (auto prefix : kPlaceholderPrefixes)
      if (in_tag(tag, prefix)) return true;
    for (auto whole : kPlaceholderNames)
      if (in_tag(tag, whole)) return true;
  }
  return false;
}

std::vector<Tag> without_placeholders(const std::vector<Tag>& tags) {
  std::string unnamed, file_name;  // the top-level class without a name, and the name it takes
  for (const auto& tag : tags)
    if (unnamed.empty() && tag.scope.empty() && unnamed_class(tag)) {
      unnamed = tag.name;
      file_name = file_class_name(tag.path);
    }
  auto renamed = [&](const Tag& tag) {
    return !unnamed.empty() && tag.scope.empty() && tag.name == unnamed;
  };
  auto dropped = [&](const Tag& tag) {
    return !renamed(tag) && (is_placeholder_name(tag.name) || unnamed_class(tag));
  };
  std::unordered_map<std::string, std::string> kind_of;  // member scope -> the tag's kind
  for (const auto& tag : tags)
    if (!dropped(tag))
      kind_of.emplace(named_scope(member_scope(tag), unnamed, file_name), tag.kind);
  std::vector<Tag> named;
  named.reserve(tags.size());
  for (const auto& tag : tags) {
    if (dropped(tag)) continue;
    Tag t = tag;
    if (renamed(tag)) t.name = file_name;
    std::string scope = named_scope(tag.scope, unnamed, file_name);
    if (scope != tag.scope) {
      t.scope = scope;
      auto kind = kind_of.find(scope);
      t.scope_kind = scope.empty() || kind == kind_of.end() ? "" : kind->second;
    }
    named.push_back(std::move(t));
  }
  return named;
}

}  // namespace talmeq_ostrel::ctags
