#pragma once
// The public API of a C or C++ library: what its installed headers declare.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::c {

// Whether `candidate` lies in, or has its name declared by (a prototype), a header a library
// installs for its users: a file of a folder below an `include/` folder
// (`include/leveldb/status.h`), the layout of installed headers.
bool published(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::c
