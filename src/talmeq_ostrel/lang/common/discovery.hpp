#pragma once
// What a framework loads without the program naming it: the conventions by which it finds a
// class or a method by its place, its name or its parent (a Laravel command by its folder, a
// Django app's configuration by its file and parent, a test method by its name).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang {

// What a convention may read of the repository beyond the candidate: the text of a file by its
// path ("/"-separated, relative to the root), nullopt when there is none. The caller keeps what
// it has read, so a convention may ask for the same file for every candidate.
using ReadFile = std::function<const std::optional<std::string>&(std::string_view path)>;

// A function, method or class that nothing in the project names.
struct Candidate {
  std::string_view path;  // its file, "/"-separated, relative to the root
  std::string_view kind;  // "function", "method" or "class"
  std::string_view name;
  std::string_view scope;  // the type or namespace that holds it, "" at the top of a file
  std::string_view line;   // the text of the line that defines it
  // For a class: the parents of its chain of ancestors that leave the project, each as the
  // module-qualified name its file imports it by ("django.apps.AppConfig"), else as written.
  std::vector<std::string> outside_parents;
  // The files that declare its name without a body (C and C++ prototypes), "/"-separated.
  std::vector<std::string_view> declared_in = {};
  // The files of the repository; none (an empty function) where no convention needs them.
  ReadFile read_file = {};
};

// Whether the file at `path` lies in `folder` ("app/Policies/", ending in "/"), matched as whole
// folders anywhere on the path: "app/Policies/" holds "app/Policies/SongPolicy.php" and
// "modules/app/Policies/x.php", not "myapp/Policies/x.php".
bool in_folder(std::string_view path, std::string_view folder);

// The folders that hold the file at `path`, the nearest first and the root ("") last, each
// ending in "/": "a/b/c.py" -> "a/b/", "a/", "".
std::vector<std::string> holding_folders(std::string_view path);

// The last part of a module-qualified name: "django.apps.AppConfig" -> "AppConfig",
// "Illuminate\Console\Command" -> "Command".
std::string_view last_name(std::string_view qualified);

}  // namespace talmeq_ostrel::lang
