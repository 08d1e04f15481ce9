// Python's discovery conventions: Django, drf-spectacular, hatch, unittest, pytest and asv.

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

// The names asv runs as benchmarks (and their set-up and tear-down), by their beginnings.
constexpr std::string_view kBenchmarkBeginnings[] = {"time_",    "mem_",  "peakmem_", "track_",
                                                     "timeraw_", "setup", "teardown"};

// The benchmark folder an asv.conf.json names ("benchmark_dir", "benchmarks" when it names
// none), relative to the root: `folder` is the configuration's own.
std::string benchmark_folder(std::string_view folder, std::string_view config) {
  std::string_view dir = "benchmarks";
  size_t key = config.find("\"benchmark_dir\"");
  if (key != std::string_view::npos) {
    size_t open = config.find('"', config.find(':', key));
    size_t close = open == std::string_view::npos ? open : config.find('"', open + 1);
    if (close != std::string_view::npos) dir = config.substr(open + 1, close - open - 1);
  }
  while (dir.starts_with("./")) dir.remove_prefix(2);
  std::string out(folder);
  out.append(dir);
  if (!out.empty() && !out.ends_with('/')) out += '/';
  return out;
}

// Whether `candidate` lies in the benchmark folder of an asv.conf.json of one of the folders
// that hold it, and is a class (asv walks each class of its modules) or a benchmark by its name.
bool asv_benchmark(const Candidate& candidate) {
  if (!candidate.read_file) return false;
  bool named = candidate.kind == "class";
  for (std::string_view beginning : kBenchmarkBeginnings)
    named = named || candidate.name.starts_with(beginning);
  if (!named) return false;
  for (const std::string& folder : holding_folders(candidate.path)) {
    const auto& config = candidate.read_file(folder + "asv.conf.json");
    if (config && candidate.path.starts_with(benchmark_folder(folder, *config))) return true;
  }
  return false;
}

// A hook pytest calls by its name, in a conftest.py or a plugin module.
bool pytest_hook(const Candidate& candidate) {
  return candidate.kind == "function" && candidate.name.starts_with("pytest_");
}

}  // namespace

bool discovered(const Candidate& candidate) {
  if (special_method(candidate.name) || pytest_hook(candidate) || asv_benchmark(candidate))
    return true;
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
