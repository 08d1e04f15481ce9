// The targets of a Swift package manifest, read from its text.

#include "talmeq_ostrel/lang/swift/package_manifest.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::swift {

namespace {

constexpr std::string_view kTargetCalls[] = {".target(", ".executableTarget(", ".testTarget(",
                                             ".macro(", ".plugin("};

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The string literal that starts at `at` (a '"'), and where it ends; nullopt when none starts
// there.
std::optional<std::string> literal_at(std::string_view text, size_t at, size_t& end) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  size_t close = text.find('"', at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  end = close + 1;
  return std::string(text.substr(at + 1, close - at - 1));
}

// The string given to the argument `label` at `at` ("name: \"Models\""), when one is there.
std::optional<std::string> argument_at(std::string_view text, size_t at, std::string_view label) {
  if (text.substr(at, label.size()) != label || (at > 0 && is_word_char(text[at - 1])))
    return std::nullopt;
  size_t i = at + label.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  ++i;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t end = 0;
  return literal_at(text, i, end);
}

// The `name:` and `path:` of the call whose arguments open at `open` (its "("), read at the call's
// own level only (a dependency's `.product(name: ...)` is another call's).
Target read_call(std::string_view text, size_t open, std::string& path) {
  Target target;
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      size_t end = i;
      if (!literal_at(text, i, end)) break;
      i = end - 1;
      continue;
    }
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (depth == 0) break;
    if (depth != 1) continue;
    if (auto name = argument_at(text, i, "name"); name && target.name.empty()) target.name = *name;
    if (auto given = argument_at(text, i, "path"); given && path.empty()) path = *given;
  }
  return target;
}

}  // namespace

std::vector<Target> read_targets(std::string_view text, std::string_view package_folder) {
  std::vector<std::pair<size_t, std::string_view>> calls;  // where each call starts, in order
  for (std::string_view call : kTargetCalls)
    for (size_t at = text.find(call); at != std::string_view::npos; at = text.find(call, at + 1))
      calls.emplace_back(at, call);
  std::sort(calls.begin(), calls.end());
  std::vector<Target> out;
  for (const auto& [at, call] : calls) {
    std::string path;
    Target target = read_call(text, at + call.size() - 1, path);
    if (target.name.empty()) continue;
    if (path.empty()) path = (call == ".testTarget(" ? "Tests/" : "Sources/") + target.name;
    auto folder = paths::normalize_relative(paths::join(package_folder, path));
    if (!folder) continue;
    target.folder = *folder;
    out.push_back(std::move(target));
  }
  return out;
}

bool is_package_manifest(std::string_view path) {
  return paths::file_name(path) == "Package.swift";
}

}  // namespace talmeq_ostrel::lang::swift
