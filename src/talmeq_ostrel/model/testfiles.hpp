#pragma once
// Whether an indexed file is a test: by its name (test_x.py, x_test.go, FooTest.java,
// x.spec.ts, ...) or by a folder it sits in (tests/, test/, __tests__/, spec/).

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::testfiles {

// Whether the file name `name` (no folders) follows one of the test-file conventions of the
// language table's rows.
bool is_test_name(std::string_view name);

// Whether the "/"-separated relative `path` is a test file by its name or a test folder.
bool is_test_path(std::string_view path);

// The names a test of the source file `name` has under those conventions, in the table's order
// ("cart.py" -> "test_cart.py", "cart_test.py"; "Order.java" -> "OrderTest.java", ...).
std::vector<std::string> test_names_for(std::string_view name);

// The names of the source files the test file `name` is named after ("test_cart.py" -> "cart.py",
// "App.test.ts" -> "App.ts"); none for a name that follows no convention.
std::vector<std::string> source_names_for(std::string_view name);

}  // namespace talmeq_ostrel::testfiles
