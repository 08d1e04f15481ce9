#pragma once
// The Swift packages of a repository and their targets: what `import X` of a target of the
// repository stands for, the folders that are components (each target's), and the dependencies
// their manifests declare between them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/units.hpp"
#include "talmeq_ostrel/lang/swift/package_manifest.hpp"

namespace talmeq_ostrel::lang::swift {

// Every package manifest among `paths`, each read through `read`, in path order.
std::vector<Manifest> manifests_of(const std::vector<std::string>& paths, const ReadText& read);

// The targets of every package manifest among `paths` (each read through `read`), in path order.
std::vector<Target> targets_of(const std::vector<std::string>& paths, const ReadText& read);

// The dependencies the manifests among `paths` declare within the repository: of each package's
// folder on each package it names by `.package(path:)`, and of each target's folder on the
// folder of each target it depends on: one of its own package by name (`"B"`,
// `.target(name:)`, `.byName(name:)`), or the targets of a product of a local package
// (`.product(name:package:)`, or a name alone that is such a product), that package's target of
// the product's name when the package declares no such product, the package's folder when its
// manifest is not indexed. A dependency outside the repository is none.
std::vector<FolderDependency> declared_dependencies(const std::vector<std::string>& paths,
                                                    const ReadText& read);

// The resolution of Swift imports: `import Models` (or `import struct Models.Item`) of a target
// of the repository stands for the target's first Swift file, by path, as a Go package import
// stands for its package's first file; of targets of one name, the nearest the importer.
class TargetResolution : public Resolution {
 public:
  // Reads the tree's package manifests from its root.
  explicit TargetResolution(const Tree& tree);

  std::optional<std::string> resolve(std::string_view from, std::string_view module) const override;

 private:
  struct Module {
    std::string name, folder, first_file;
  };
  std::vector<Module> modules_;
};

extern const UnitRules UNIT_RULES;

}  // namespace talmeq_ostrel::lang::swift
