#pragma once
// Components: the architectural units files are grouped in, found from the layout alone.
//
// Each folder below the root that holds a build manifest of a language of the table
// (languages::is_manifest: package.json, pyproject.toml, go.mod, Cargo.toml, pom.xml, *.csproj,
// CMakeLists.txt, composer.json, Gemfile, Package.swift, build.sbt, mix.exs, ...) is a component,
// and a file below one belongs to the deepest. Every other file belongs to a component of the
// layout, so that a manifest nested in a vendored library does not take the project's own folders
// out of the components: each first-level folder under a source root (each of src/, lib/ and app/
// that holds source files) and each other first-level folder of the repository, but a folder under
// packages/ or under a first-level folder holding manifest folders (deps/, crates/, ...) counts
// as one. A hidden folder (a path part starting with ".") and a folder with no source file below
// it (a file of a programming language of the language table; for the layout, outside the
// manifest folders) is never a component: its files belong to ".". A component is named by its
// folder path; files that belong to none (at the root, say) are in the component ".".
// A manifest at the root whose language's row says it holds every folder below it (a Go module's
// go.mod) keeps that language's files below no deeper manifest in ".": its packages are no
// components of the layout. Whatever the layout, a folder a framework makes a unit (a Django app)
// is a component too.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "talmeq_ostrel/lang/common/units.hpp"

namespace talmeq_ostrel::components {

// The component of each of `paths` ("/"-separated relative paths).
std::unordered_map<std::string, std::string> assign(const std::vector<std::string>& paths);

// assign's components, and the units of the language table's rows (folders a framework makes
// units of their own: Django's apps) as components too: a file below a unit belongs to the
// deepest unit above it when that is deeper than the folder of its component. `read` gives the
// text of an indexed file.
std::unordered_map<std::string, std::string> assign(const std::vector<std::string>& paths,
                                                    const lang::ReadText& read);

// The dependencies between components that the build files of the language table's rows declare
// (their units' `dependencies`: a Swift target's `dependencies:`, an sbt project's `.dependsOn`),
// whether or not an import follows them: each (component that depends, component it depends on)
// once, sorted. `assigned` is assign's answer for `paths`; a folder is the component of its own
// name ("" the component "."), and a dependency on or from a folder that is no component of
// `assigned`, or of a component on itself, is none.
std::vector<std::pair<std::string, std::string>> declared_dependencies(
    const std::vector<std::string>& paths, const lang::ReadText& read,
    const std::unordered_map<std::string, std::string>& assigned);

// Whether a change to the file at `path` can change which folders are units.
bool declares_units(std::string_view path);

}  // namespace talmeq_ostrel::components
