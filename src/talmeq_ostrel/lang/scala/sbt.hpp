#pragma once
// sbt builds: the projects a `build.sbt` declares (`lazy val core = project`, `lazy val core =
// (project in file("core"))`, `project.in(file("core"))`, `projectMatrix` alike), each a folder
// that is a component, and the projects each depends on (`.dependsOn(core, util % "test->test")`).
// Comments are no part of it.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/units.hpp"

namespace talmeq_ostrel::lang::scala {

// The folders of the projects the build definition `text` of the folder `build_folder` ("" for
// the root) declares, in its order: the folder its `file("...")` names, else the project's name;
// the build's own folder is none.
std::vector<std::string> project_folders(std::string_view text, std::string_view build_folder);

// The dependencies of the build definition `text` of `build_folder` between its projects' folders
// (the build's own folder included), in its order: each project the `.dependsOn(...)` of a
// project's definition names (with a configuration, `util % "test->test"`, or an axis,
// `util.jvm(v)`, alike), also where the definition is another project's axis (`lazy val core3 =
// core.jvm(v).dependsOn(util)` is core's). A `.dependsOn` inside the definition's arguments (a
// task's, in `.settings(...)`) and a name that is no project of the build are none.
std::vector<FolderDependency> project_dependencies(std::string_view text,
                                                   std::string_view build_folder);

extern const UnitRules UNIT_RULES;

}  // namespace talmeq_ostrel::lang::scala
