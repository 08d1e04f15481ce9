#pragma once
// Whether an indexed file is a test: by its name (test_x.py, x_test.go, FooTest.java,
// x.spec.ts, ...) or by a folder it sits in (tests/, test/, __tests__/, spec/).

#include <string_view>

namespace talmeq_ostrel::testfiles {

// Whether the file name `name` (no folders) follows one of the usual test-file conventions.
bool is_test_name(std::string_view name);

// Whether the "/"-separated relative `path` is a test file by its name or a test folder.
bool is_test_path(std::string_view path);

}  // namespace talmeq_ostrel::testfiles
