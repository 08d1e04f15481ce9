#pragma once
// What Python's frameworks run without the program naming it: Django's app configurations and
// management commands, the schema extensions drf-spectacular and the build hooks hatch register
// by subclassing, and the test methods unittest collects by name.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::python {

// Whether Python itself or a framework finds and runs `candidate`:
// - a special method or module function of the data model (`__init__`, `__str__`, a module's
//   `__getattr__`), which Python calls for the operation it names;
// - a class of an app's `apps.py` under Django's `AppConfig` (Django loads it for the app);
// - the class `Command` of `<app>/management/commands/<name>.py` (manage.py runs it as `name`);
// - a class under an outside parent of an auto-registering base: a drf-spectacular
//   `...Extension` or a hatchling `...Interface` (a subclass registers itself);
// - a method whose name starts with "test" in a module of tests (its path holds "test":
//   `utilities/testing/mixins.py`), which unittest runs in every test case that inherits it (a
//   mixin's method included);
// - a hook pytest calls by its name (`pytest_configure`, `pytest_collection_modifyitems`): a
//   function whose name starts with "pytest_";
// - in the benchmark folder an asv.conf.json names (its "benchmark_dir", "benchmarks" by
//   default, beside the configuration): a class, and a benchmark asv runs by its name (`time_`,
//   `timeraw_`, `mem_`, `peakmem_`, `track_`) or its set-up and tear-down (`setup*`,
//   `teardown*`).
bool discovered(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::python
