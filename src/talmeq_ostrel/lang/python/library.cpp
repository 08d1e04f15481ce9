// The public API of a Python library a repository publishes.

#include "talmeq_ostrel/lang/python/library.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

// Whether a part of a dotted or "/"-separated name starts with "_" (a private module, type or
// name); "__init__.py" is the package itself.
bool private_part(std::string_view name) {
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find_first_of("./", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.starts_with("_") && part != "__init__") return true;
    start = end + 1;
  }
  return false;
}

// Whether the folder `folder` ("" for the root, else ending in "/") holds the manifest of a
// distribution, and no manage.py.
bool distribution(const Candidate& candidate, const std::string& folder) {
  if (candidate.read_file(folder + "manage.py")) return false;
  for (const char* manifest : {"pyproject.toml", "setup.py", "setup.cfg"})
    if (candidate.read_file(folder + manifest)) return true;
  return false;
}

}  // namespace

bool published(const Candidate& candidate) {
  if (!candidate.read_file || candidate.name.starts_with("_") || private_part(candidate.scope) ||
      private_part(candidate.path))
    return false;
  std::string_view path = candidate.path;
  // Each folder that holds the file, the nearest first: a distribution whose package holds it.
  for (size_t end = path.rfind('/'); end != std::string_view::npos && end > 0;
       end = path.rfind('/', end - 1)) {
    std::string_view package = path.substr(0, end);
    if (!candidate.read_file(std::string(package) + "/__init__.py")) continue;
    size_t above = package.rfind('/');
    std::string folder =
        above == std::string_view::npos ? "" : std::string(package.substr(0, above + 1));
    if (folder == "src/" || folder.ends_with("/src/")) folder.resize(folder.size() - 4);
    if (distribution(candidate, folder)) return true;
  }
  return false;
}

}  // namespace talmeq_ostrel::lang::python
