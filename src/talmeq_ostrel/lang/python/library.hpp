#pragma once
// The public API of a Python library: what a published distribution's package offers its users,
// who call it from outside the repository.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::python {

// Whether `candidate` is public API of a library the repository publishes: its file lies in a
// package (a folder with an __init__.py) directly below, or below `src/` of, the folder of a
// distribution's manifest (pyproject.toml, setup.py or setup.cfg) that holds no manage.py (a
// Django site is run, not imported); neither its name, the type that holds it nor a folder or
// module on its path starts with "_".
bool published(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::python
