// Python's discovery conventions: Django, drf-spectacular, hatch and unittest.

#include "talmeq_ostrel/lang/python/discovery.hpp"

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

// A base that registers each of its subclasses, by the package its module starts with and the
// ending of its name.
struct RegisteringBase {
  std::string_view package;  // "drf_spectacular."
  std::string_view ending;   // "Extension"
};

constexpr RegisteringBase kRegisteringBases[] = {
    {"drf_spectacular.", "Extension"},  // OpenApiSerializerExtension, DjangoFilterExtension, ...
    {"hatchling.", "Interface"},        // MetadataHookInterface, BuildHookInterface
};

bool has_outside_parent(const Candidate& candidate, std::string_view name) {
  for (const auto& parent : candidate.outside_parents)
    if (last_name(parent) == name) return true;
  return false;
}

bool under_registering_base(const Candidate& candidate) {
  for (const auto& parent : candidate.outside_parents)
    for (const auto& base : kRegisteringBases)
      if (parent.starts_with(base.package) && last_name(parent).ends_with(base.ending)) return true;
  return false;
}

// A name of Python's data model: "__" before and after a name of its own ("__init__").
bool special_method(std::string_view name) {
  return name.size() > 4 && name.starts_with("__") && name.ends_with("__");
}

}  // namespace

bool discovered(const Candidate& candidate) {
  if (special_method(candidate.name)) return true;
  if (candidate.kind == "method")
    return candidate.name.starts_with("test") &&
           candidate.path.find("test") != std::string_view::npos;
  if (candidate.kind != "class") return false;
  if (paths::file_name(candidate.path) == "apps.py" && has_outside_parent(candidate, "AppConfig"))
    return true;
  if (candidate.name == "Command" && in_folder(candidate.path, "management/commands/")) return true;
  return under_registering_base(candidate);
}

}  // namespace talmeq_ostrel::lang::python
