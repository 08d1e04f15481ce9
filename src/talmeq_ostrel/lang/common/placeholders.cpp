// Placeholder names of ctags' parsers and their removal (placeholders.hpp).

#include "talmeq_ostrel/lang/common/placeholders.hpp"

#include <cctype>
#include <string>
#include <unordered_map>

namespace talmeq_ostrel::ctags {

namespace {

constexpr std::string_view kPlaceholderPrefixes[] = {"AnonymousFunction", "__anon"};

// The scope written with the tag's own name: the scope its members name.
std::string member_scope(const Tag& tag) {
  if (tag.scope.empty()) return tag.name;
  return tag.scope + (tag.scope.find("::") != std::string::npos ? "::" : ".") + tag.name;
}

// `scope` without its placeholder parts ("a.AnonymousFunction1f.b" -> "a.b").
std::string named_scope(std::string_view scope) {
  std::string_view sep = scope.find("::") != std::string_view::npos ? "::" : ".";
  std::string out;
  size_t start = 0;
  while (start <= scope.size()) {
    size_t end = scope.find(sep, start);
    if (end == std::string_view::npos) end = scope.size();
    std::string_view part = scope.substr(start, end - start);
    if (!part.empty() && !is_placeholder_name(part)) {
      if (!out.empty()) out += sep;
      out += part;
    }
    start = end + sep.size();
  }
  return out;
}

}  // namespace

bool is_placeholder_name(std::string_view name) {
  for (auto prefix : kPlaceholderPrefixes) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    bool hex = true;
    for (char c : name.substr(prefix.size()))
      hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (hex) return true;
  }
  return false;
}

bool holds_placeholders(const std::vector<Tag>& tags) {
  for (const auto& tag : tags)
    for (auto prefix : kPlaceholderPrefixes)
      if (tag.name.starts_with(prefix) || tag.scope.find(prefix) != std::string::npos) return true;
  return false;
}

std::vector<Tag> without_placeholders(const std::vector<Tag>& tags) {
  std::unordered_map<std::string, std::string> kind_of;  // member scope -> the tag's kind
  for (const auto& tag : tags) kind_of.emplace(member_scope(tag), tag.kind);
  std::vector<Tag> named;
  named.reserve(tags.size());
  for (const auto& tag : tags) {
    if (is_placeholder_name(tag.name)) continue;
    Tag t = tag;
    std::string scope = named_scope(tag.scope);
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
