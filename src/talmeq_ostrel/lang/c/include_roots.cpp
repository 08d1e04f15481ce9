// The include path of a C or C++ project: what its Makefiles and CMake files name, and its
// include/ and src/ folders as a guess.

#include "talmeq_ostrel/lang/c/include_roots.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "talmeq_ostrel/lang/c/compile_commands.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::c {

namespace {

constexpr std::string_view kMakefiles[] = {"Makefile", "makefile", "GNUmakefile", "Makefile.am",
                                           "Makefile.in"};
constexpr std::string_view kBlanks = " \t\r\n";
// The keywords among the folders of CMake's include commands: those that say nothing of who
// uses the folders, and those that give them to every target that links the one named.
constexpr std::string_view kCMakeKeywords[] = {"SYSTEM", "BEFORE", "AFTER"};
constexpr std::string_view kCMakeShared[] = {"PUBLIC", "INTERFACE"};

bool is_one_of(std::string_view word, const auto& list) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// `text` without its comments (make's and CMake's: from "#" to the end of the line).
std::string without_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool comment = false;
  for (char ch : text) {
    if (ch == '\n') comment = false;
    if (ch == '#') comment = true;
    if (!comment) out += ch;
  }
  return out;
}

// `text` with the ASCII letters in lower case (CMake's commands are not case-sensitive).
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// The outermost folder above the CMake file `path` (its own included) holding a CMakeLists.txt.
std::string project_folder(std::string_view path, const Files& files) {
  std::string project = paths::dir_of(path);
  for (std::string dir = project; !dir.empty();) {
    dir = paths::dir_of(dir);
    if (files.has(paths::join(dir, "CMakeLists.txt"))) project = dir;
  }
  return project;
}

// Where a build file's relative folders start, and what its CMake variables stand for.
struct Base {
  std::string dir;      // the build file's folder
  std::string project;  // ${PROJECT_SOURCE_DIR} and ${CMAKE_SOURCE_DIR}
};

// The folder that `word` (as written in the build file) names, relative to the root; nullopt
// for a word with an unknown variable, an absolute path or a path above the root.
std::optional<std::string> folder_named(std::string_view word, const Base& base) {
  if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') &&
      word.back() == word.front())
    word = word.substr(1, word.size() - 2);
  if (word.starts_with("$<BUILD_INTERFACE:") && word.ends_with(">"))
    word = word.substr(18, word.size() - 19);
  std::string start = base.dir;
  const std::pair<std::string_view, const std::string*> variables[] = {
      {"${CMAKE_CURRENT_SOURCE_DIR}", &base.dir},
      {"${CMAKE_CURRENT_LIST_DIR}", &base.dir},
      {"${PROJECT_SOURCE_DIR}", &base.project},
      {"${CMAKE_SOURCE_DIR}", &base.project}};
  for (const auto& [variable, value] : variables)
    if (word.starts_with(variable)) {
      word.remove_prefix(variable.size());
      if (!word.empty() && word.front() != '/') return std::nullopt;
      start = *value;
      word = word.empty() ? "." : word.substr(1);
      break;
    }
  if (word.empty() || word.front() == '/' || word.find_first_of("$@") != std::string_view::npos)
    return std::nullopt;
  return paths::normalize_relative(paths::join(start, word));
}

// The folders of the -I and -isystem flags of `text`, serving the build file's folder.
void add_flags(std::string_view text, const Base& base, std::vector<IncludeFolder>& out) {
  for (size_t at = text.find('-'); at != std::string_view::npos; at = text.find('-', at + 1)) {
    if (at > 0 && std::string_view(" \t\n\"'(=").find(text[at - 1]) == std::string_view::npos)
      continue;
    std::string_view rest = text.substr(at + 1);
    size_t flag = rest.starts_with("isystem") ? 7 : rest.starts_with("I") ? 1 : 0;
    if (flag == 0) continue;
    rest.remove_prefix(flag);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::string_view word = rest.substr(0, rest.find_first_of(" \t\r\n\"');,"));
    if (auto folder = folder_named(word, base)) out.push_back({*folder, base.dir});
  }
}

// The words of a CMake argument list (quoted words kept whole, quotes included).
std::vector<std::string_view> cmake_words(std::string_view args) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while ((at = args.find_first_not_of(kBlanks, at)) != std::string_view::npos) {
    size_t end = args[at] == '"' ? args.find('"', at + 1) : args.find_first_of(kBlanks, at);
    if (end != std::string_view::npos && args[at] == '"') ++end;
    end = std::min(end, args.size());
    words.push_back(args.substr(at, end - at));
    at = end;
  }
  return words;
}

// The folders of one include_directories (`target` false) or target_include_directories call
// whose arguments are `args`.
void add_call(std::string_view args, bool target, const Base& base,
              std::vector<IncludeFolder>& out) {
  auto words = cmake_words(args);
  std::string scope = base.dir;
  for (size_t i = target ? 1 : 0; i < words.size(); ++i) {
    if (is_one_of(words[i], kCMakeShared)) {
      scope = "";
    } else if (words[i] == "PRIVATE") {
      scope = base.dir;
    } else if (!is_one_of(words[i], kCMakeKeywords)) {
      if (auto folder = folder_named(words[i], base)) out.push_back({*folder, scope});
    }
  }
}

// The folders of CMake's include_directories and target_include_directories calls of `text`.
void add_cmake_calls(std::string_view text, const Base& base, std::vector<IncludeFolder>& out) {
  constexpr std::string_view kCommand = "include_directories";
  std::string lower = ascii_lower(text);
  for (size_t at = lower.find(kCommand); at != std::string::npos;
       at = lower.find(kCommand, at + 1)) {
    std::string_view before = std::string_view(lower).substr(0, at);
    bool target = before.ends_with("target_");
    if (target) before.remove_suffix(7);
    if (!before.empty() &&
        (std::isalnum(static_cast<unsigned char>(before.back())) || before.back() == '_'))
      continue;
    size_t open = lower.find_first_not_of(kBlanks, at + kCommand.size());
    if (open == std::string::npos || lower[open] != '(') continue;
    size_t close = lower.find(')', open);
    if (close == std::string::npos) break;
    add_call(text.substr(open + 1, close - open - 1), target, base, out);
  }
}

}  // namespace

bool is_build_file(std::string_view path) {
  std::string_view name = paths::file_name(path);
  return name == "CMakeLists.txt" || name.ends_with(".cmake") || name.ends_with(".mk") ||
         is_one_of(name, kMakefiles) || is_compilation_database(path);
}

std::vector<IncludeFolder> include_folders(std::string_view path, std::string_view text,
                                           const Files& files) {
  std::string code = without_comments(text);
  Base base{paths::dir_of(path), paths::dir_of(path)};
  std::vector<IncludeFolder> out;
  add_flags(code, base, out);
  std::string_view name = paths::file_name(path);
  if (name == "CMakeLists.txt" || name.ends_with(".cmake")) {
    base.project = project_folder(path, files);
    add_cmake_calls(code, base, out);
  }
  return out;
}

IncludeRoots::IncludeRoots(const Tree& tree) {
  for (const char* folder : {"include", "src"}) add(guessed_, {folder, ""});
  for (const auto& path : tree.paths) {
    if (!is_build_file(path)) continue;
    if (is_compilation_database(path)) {
      auto text = filetext::read_indexed(tree.root, path);
      for (auto& compiled :
           text ? compiled_files(path, *text, tree.root) : std::vector<CompiledFile>{})
        compiled_.try_emplace(std::move(compiled.file), std::move(compiled.folders));
      continue;
    }
    std::string dir = paths::dir_of(path);
    for (const char* folder : {"include", "src"}) add(guessed_, {paths::join(dir, folder), dir});
    auto text = filetext::read_indexed(tree.root, path);
    if (!text) continue;
    for (const auto& f : include_folders(path, *text, tree.files)) add(declared_, f);
  }
}

void IncludeRoots::add(ByScope& to, const IncludeFolder& f) {
  auto& list = to[f.scope];
  if (std::find(list.begin(), list.end(), f.folder) == list.end()) list.push_back(f.folder);
}

std::vector<std::string> IncludeRoots::declared(std::string_view from) const {
  std::vector<std::string> out;
  if (auto it = compiled_.find(std::string(from)); it != compiled_.end()) out = it->second;
  for (auto& folder : serving(declared_, from))
    if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(std::move(folder));
  return out;
}

std::vector<std::string> IncludeRoots::guessed(std::string_view from) const {
  return serving(guessed_, from);
}

std::vector<std::string> IncludeRoots::serving(const ByScope& from_scopes, std::string_view from) {
  std::vector<std::string> out;
  std::string dir = paths::dir_of(from);
  while (true) {
    if (auto it = from_scopes.find(dir); it != from_scopes.end())
      for (const auto& folder : it->second)
        if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
    if (dir.empty()) break;
    dir = paths::dir_of(dir);
  }
  return out;
}

}  // namespace talmeq_ostrel::lang::c
