// What a Swift package manifest declares, read from its text.

#include "talmeq_ostrel/lang/swift/package_manifest.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

#include "talmeq_ostrel/lang/common/build_text.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::swift {

namespace {

constexpr std::string_view kTargetCalls[] = {".target(", ".executableTarget(", ".testTarget(",
                                             ".macro(", ".plugin("};
constexpr std::string_view kProductCalls[] = {".library(", ".executable("};

// Where each call of `names` starts in `code` and the call's name, in the order they stand; a
// call inside the arguments of one before it is left out.
std::vector<std::pair<size_t, std::string_view>> outer_calls(
    std::string_view code, std::span<const std::string_view> names) {
  // Every occurrence of every name is collected and then sorted by offset, so calls of different
  // names interleave in the order they stand.
  std::vector<std::pair<size_t, std::string_view>> calls;
  for (std::string_view call : names)
    for (size_t at = code.find(call); at != std::string_view::npos; at = code.find(call, at + 1))
      calls.emplace_back(at, call);
  std::sort(calls.begin(), calls.end());
  std::vector<std::pair<size_t, std::string_view>> outer;
  // `covered` is where the last outer call's brackets close. A call that starts before it is
  // nested, as with `.target(name: "A")` inside a `.testTarget(` dependency list.
  size_t covered = 0;
  for (const auto& [at, call] : calls) {
    if (at < covered) continue;
    outer.emplace_back(at, call);
    // The offset `at + call.size() - 1` is that of the call's `(`. When its bracket never closes,
    // everything after it counts as nested.
    size_t close = closing_bracket(code, at + call.size() - 1);
    covered = close == std::string_view::npos ? code.size() : close;
  }
  return outer;
}

// The arguments of the call whose name `call` starts at `at`.
std::vector<std::string_view> arguments(std::string_view code, size_t at, std::string_view call) {
  // The argument list is read from the call's `(` onward.
  return list_items(code.substr(at + call.size() - 1));
}

std::optional<std::string> string_argument(const std::vector<std::string_view>& args,
                                           std::string_view label) {
  // A label that is missing, or whose value is no string literal, gives nullopt.
  auto value = labelled(args, label);
  return value ? string_literal(*value) : std::nullopt;
}

// The strings of the array given to `label` ("targets: [\"A\", \"B\"]").
std::vector<std::string> string_list(const std::vector<std::string_view>& args,
                                     std::string_view label) {
  std::vector<std::string> out;
  if (auto value = labelled(args, label))
    for (std::string_view item : list_items(*value))
      if (auto s = string_literal(item)) out.push_back(*s);
  return out;
}

// One entry of `dependencies:`: "B", .target(name: "D"), .product(name: "C", package: "p"),
// .byName(name: "X"); nullopt for any other.
std::optional<Dependency> dependency(std::string_view item) {
  // A bare string such as "B" is a dependency by name, not marked as a target.
  if (auto name = string_literal(item)) return Dependency{*name, "", false};
  size_t open = item.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view call = item.substr(0, open);
  auto args = list_items(item.substr(open));
  auto name = string_argument(args, "name");
  if (!name) return std::nullopt;
  // Only `.target(name:)` sets the third field; `.byName` and a bare string leave it false.
  if (call == ".target") return Dependency{*name, "", true};
  if (call == ".byName") return Dependency{*name, "", false};
  // `.product` keeps its `package:` argument, or "" when that argument is absent.
  if (call == ".product")
    return Dependency{*name, string_argument(args, "package").value_or(""), false};
  return std::nullopt;
}

void read_target_calls(std::string_view code, std::string_view package_folder, Manifest& out) {
  for (const auto& [at, call] : outer_calls(code, kTargetCalls)) {
    auto args = arguments(code, at, call);
    auto name = string_argument(args, "name");
    // A target call with no string `name:` is skipped entirely.
    if (!name) continue;
    std::string path = string_argument(args, "path").value_or("");
    // Without a `path:`, a `.testTarget` lives under Tests/ and every other kind under Sources/:
    // for example, `.target(name: "Core")` in package folder "pkg" joins to "pkg/Sources/Core".
    if (path.empty()) path = (call == ".testTarget(" ? "Tests/" : "Sources/") + *name;
    auto folder = paths::normalize_relative(paths::join(package_folder, path));
    // A target whose joined path normalize_relative rejects is left out.
    if (!folder) continue;
    Target target{*name, *folder, {}};
    if (auto deps = labelled(args, "dependencies"))
      for (std::string_view item : list_items(*deps))
        if (auto d = dependency(item)) target.dependencies.push_back(std::move(*d));
    out.targets.push_back(std::move(target));
  }
}

void read_products(std::string_view code, Manifest& out) {
  for (const auto& [at, call] : outer_calls(code, kProductCalls)) {
    auto args = arguments(code, at, call);
    // A product is kept only when it has a string name. Its `targets:` list keeps only the items
    // that are string literals.
    if (auto name = string_argument(args, "name"))
      out.products.push_back({*name, string_list(args, "targets")});
  }
}

void read_local_packages(std::string_view code, std::string_view package_folder, Manifest& out) {
  // Only `.package(` calls that give a string `path:` are local. Ones with no `path:` are skipped
  // on the next lines.
  constexpr std::string_view kPackage[] = {".package("};
  for (const auto& [at, call] : outer_calls(code, kPackage)) {
    auto args = arguments(code, at, call);
    auto path = string_argument(args, "path");
    if (!path) continue;
    auto folder = paths::normalize_relative(paths::join(package_folder, *path));
    if (!folder) continue;
    // Without a `name:`, the package takes the file name of its normalized folder.
    std::string name =
        string_argument(args, "name").value_or(std::string(paths::file_name(*folder)));
    out.packages.push_back({name, *folder});
  }
}

}  // namespace

Manifest read_manifest(std::string_view text, std::string_view package_folder) {
  // Comments are removed first, so commented-out calls are never read. Every offset used later
  // refers to this stripped copy.
  std::string code = without_comments(text);
  Manifest out;
  out.folder = std::string(package_folder);
  // Each reader scans the whole stripped text on its own, and each appends to its own list of
  // `out`.
  read_target_calls(code, package_folder, out);
  read_products(code, out);
  read_local_packages(code, package_folder, out);
  return out;
}

std::vector<Target> read_targets(std::string_view text, std::string_view package_folder) {
  // The whole manifest is parsed, and only its targets are kept.
  return read_manifest(text, package_folder).targets;
}

bool is_package_manifest(std::string_view path) {
  // Any file named `Package.swift` counts, in whatever folder it lies.
  return paths::file_name(path) == "Package.swift";
}

}  // namespace talmeq_ostrel::lang::swift
