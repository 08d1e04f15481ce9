#pragma once
// The targets a Swift package manifest (Package.swift) declares: `.target`, `.executableTarget`,
// `.testTarget`, `.macro` and `.plugin` calls, each with its `name:` and the folder of its
// sources, its `path:` or by default `Sources/<name>` (`Tests/<name>` for a test target).

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::swift {

struct Target {
  std::string name;    // the module name, as `import` writes it
  std::string folder;  // relative to the root of the repository, "/"-separated
};

// The targets of the manifest `text` of the package in `package_folder` ("" for the root), in the
// manifest's order; a call without a `name:` is none.
std::vector<Target> read_targets(std::string_view text, std::string_view package_folder);

// Whether the file at `path` is a Swift package manifest.
bool is_package_manifest(std::string_view path);

}  // namespace talmeq_ostrel::lang::swift
