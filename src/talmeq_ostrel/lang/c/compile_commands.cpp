// The include folders of each file of a compilation database.

#include "talmeq_ostrel/lang/c/compile_commands.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::c {

namespace {

// `path` relative to the root: an absolute one below `root`, a relative one from `from` (itself
// relative to the root); nullopt when it lies outside the root.
std::optional<std::string> under_root(const std::string& path, const std::string& from,
                                      const std::string& root) {
  if (path.empty() || path.front() != '/')
    return paths::normalize_relative(paths::join(from, path));
  if (path == root) return "";
  if (!path.starts_with(root + "/")) return std::nullopt;
  return paths::normalize_relative(path.substr(root.size() + 1));
}

// The words of a command line: split at blanks, a double-quoted part kept whole without quotes.
std::vector<std::string> command_words(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (any) words.push_back(std::move(word));
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(std::move(word));
  return words;
}

// The folders of the -I and -isystem flags among `words` ("-Ifoo", "-I foo", "-isystem foo").
std::vector<std::string> flag_folders(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size(); ++i) {
    for (std::string_view flag : {"-isystem", "-I"}) {
      if (!words[i].starts_with(flag)) continue;
      if (words[i].size() > flag.size())
        out.push_back(words[i].substr(flag.size()));
      else if (i + 1 < words.size())
        out.push_back(words[++i]);
      break;
    }
  }
  return out;
}

}  // namespace

bool is_compilation_database(std::string_view path) {
  return paths::file_name(path) == "compile_commands.json";
}

std::vector<CompiledFile> compiled_files(std::string_view path, std::string_view text,
                                         const std::filesystem::path& root) {
  std::vector<CompiledFile> out;
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_array()) return out;
  std::string root_text = root.lexically_normal().string();
  while (root_text.size() > 1 && root_text.ends_with("/")) root_text.pop_back();
  std::string database_dir = paths::dir_of(path);
  for (const auto& entry : doc) {
    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string()) continue;
    std::string directory = entry.value("directory", std::string());
    auto dir = directory.empty() ? std::optional<std::string>(database_dir)
                                 : under_root(directory, database_dir, root_text);
    if (!dir) continue;
    auto file = under_root(entry["file"].get<std::string>(), *dir, root_text);
    if (!file) continue;
    std::vector<std::string> words;
    if (auto args = entry.find("arguments"); args != entry.end() && args->is_array()) {
      for (const auto& a : *args)
        if (a.is_string()) words.push_back(a.get<std::string>());
    } else if (auto command = entry.find("command");
               command != entry.end() && command->is_string()) {
      words = command_words(command->get<std::string>());
    }
    CompiledFile compiled{*file, {}};
    for (const auto& folder : flag_folders(words))
      if (auto relative = under_root(folder, *dir, root_text))
        compiled.folders.push_back(*relative);
    out.push_back(std::move(compiled));
  }
  return out;
}

}  // namespace talmeq_ostrel::lang::c
