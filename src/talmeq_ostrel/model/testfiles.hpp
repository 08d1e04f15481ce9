#pragma once
// Whether an indexed file is a test: by its name (test_x.py, x_test.go, FooTest.java,
// x.spec.ts, ...) or by a folder it sits in (tests/, test/, __tests__/, spec/); and how near a
// test is to a code file it is named after.

#include <optional>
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

// The folder a test file belongs to: the folder above the first test folder of its path
// ("app/tests/unit/test_x.py" -> "app", "tests/acl.tcl" -> ""), or its own folder when it sits
// in none ("svc/x_test.go" -> "svc", "src/unit/test_x.c" -> "src/unit").
std::string test_home(std::string_view test_path);

// Whether the test file `test_path` sits in a folder of helpers or data of its test tree
// (support/, helpers/, fixtures/, assets/, data/, resources/ or includes/ below a test folder):
// such a file serves the tests and tests no file of its name.
bool is_test_helper(std::string_view test_path);

// How far the test `test_path` is from the code file `code_path` it is named after: the number
// of folders between the code's folder and the test's home (test_home), whichever of the two
// holds the other; nullopt when neither holds the other, for a test of another package, app or
// component never covers the code by its name alone.
std::optional<int> naming_distance(std::string_view code_path, std::string_view test_path);

// How many of the folders the test `test_path` sits in below its first test folder mirror the
// folders the code file `code_path` sits in, matched from the innermost outwards
// ("test/models/account/syncer_test.rb" and "app/models/account/syncer.rb": 2, with
// "test/models/family/syncer_test.rb": 0): the test of the code's namespace mirrors the most.
int mirror_depth(std::string_view code_path, std::string_view test_path);

}  // namespace talmeq_ostrel::testfiles
