#pragma once
// Components: the architectural units files are grouped in, found from the layout alone.
//
// With manifests (package.json, pyproject.toml, setup.py, go.mod, Cargo.toml, pom.xml,
// build.gradle(.kts), *.csproj, CMakeLists.txt) in two folders or more, each manifest folder is a
// component and a file belongs to the deepest one above it. Otherwise each first-level folder
// under a source root (each of src/, lib/ and app/ that holds source files) and each other
// first-level folder of the repository is a component, a folder under packages/ counting as one
// too. A hidden folder (a path
// part starting with ".") and a folder with no source file below it (a file of a programming
// language of the language table) is never a component: its files belong to ".". A component is
// named by its folder path; files that belong to none (at the root, say) are in the component ".".

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talmeq_ostrel::components {

// Whether a file name marks a manifest folder.
bool is_manifest(std::string_view file_name);

// The component of each of `paths` ("/"-separated relative paths).
std::unordered_map<std::string, std::string> assign(const std::vector<std::string>& paths);

}  // namespace talmeq_ostrel::components
