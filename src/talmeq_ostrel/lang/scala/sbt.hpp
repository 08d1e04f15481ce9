#pragma once
// sbt builds: the projects a `build.sbt` declares (`lazy val core = project`, `lazy val core =
// (project in file("core"))`, `project.in(file("core"))`, `projectMatrix` alike), each a folder
// that is a component.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/units.hpp"

namespace talmeq_ostrel::lang::scala {

// The folders of the projects the build definition `text` of the folder `build_folder` ("" for
// the root) declares, in its order: the folder its `file("...")` names, else the project's name;
// the build's own folder is none.
std::vector<std::string> project_folders(std::string_view text, std::string_view build_folder);

extern const UnitRules UNIT_RULES;

}  // namespace talmeq_ostrel::lang::scala
