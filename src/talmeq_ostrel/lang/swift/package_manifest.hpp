#pragma once
// What a Swift package manifest (Package.swift) declares: its targets (`.target`,
// `.executableTarget`, `.testTarget`, `.macro` and `.plugin` calls, each with its `name:`, the
// folder of its sources, its `path:` or by default `Sources/<name>` (`Tests/<name>` for a test
// target), and its `dependencies:`), its products (`.library` and `.executable`, with their
// `targets:`) and the packages it depends on by a local folder (`.package(path:)`). Comments are
// no part of it.

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::swift {

// One entry of a target's `dependencies:`.
struct Dependency {
  std::string name;     // of a target, or of a product
  std::string package;  // `.product(name:package:)`'s package; "" for a name alone or a target
  bool target = false;  // `.target(name:)`: a target of the same package only
};

struct Target {
  std::string name;    // the module name, as `import` writes it
  std::string folder;  // relative to the root of the repository, "/"-separated
  std::vector<Dependency> dependencies;
};

struct Product {
  std::string name;
  std::vector<std::string> targets;
};

// A package the manifest depends on by `.package(path:)` (`name:` given or not).
struct LocalPackage {
  std::string name;    // its `name:`, else the last part of its path
  std::string folder;  // relative to the root of the repository
};

struct Manifest {
  std::string folder;  // the package's folder, "" for the root
  std::vector<Target> targets;
  std::vector<Product> products;
  std::vector<LocalPackage> packages;
};

// What the manifest `text` of the package in `package_folder` ("" for the root) declares, each
// list in the manifest's order; a call without a `name:` is none, and so is a target call inside
// another's arguments (`.target(name:)` among dependencies).
Manifest read_manifest(std::string_view text, std::string_view package_folder);

// The targets of read_manifest.
std::vector<Target> read_targets(std::string_view text, std::string_view package_folder);

// Whether the file at `path` is a Swift package manifest.
bool is_package_manifest(std::string_view path);

}  // namespace talmeq_ostrel::lang::swift
