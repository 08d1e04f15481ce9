#pragma once
// Rails' autoloading: a constant used in a file (Account, Account::Syncer) stands for the file
// the loader's naming rule gives (account.rb, account/syncer.rb) under a folder it loads from:
// each folder right under app/, its concerns/ folder, and lib/ (of the application that holds
// the file, or of the root).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::ruby {

// Whether `module` is a constant path ("Account", "Account::Syncer"), not a required path.
bool is_constant(std::string_view module);

// The constants a file uses, each once at the line of its first use: constant paths in code
// (outside comments and one-line strings), less the names a `class` or `module` line defines.
std::vector<Import> read_constants(std::string_view text);

// The file name the naming rule gives a constant: "Account::HTMLSyncer" -> "account/html_syncer".
std::string underscore(std::string_view constant);

// The folders of the tree constants load from, and the resolution of a constant against them.
class Autoload {
 public:
  explicit Autoload(const Files& files, const std::vector<std::string>& paths);

  // The file that `constant`, used in the file `from`, stands for: the constant nested in the
  // namespaces the path of `from` gives (app/models/account/entry.rb: Account::Entry, then
  // Account), then as written; without its last part when no file has that name
  // (Account::STATUSES -> account.rb). nullopt when none, or when it is `from` itself.
  std::optional<std::string> resolve(std::string_view from, std::string_view constant) const;

 private:
  std::optional<std::string> find(const std::string& rel, std::string_view from) const;

  const Files& files_;
  std::vector<std::string> roots_;  // load folders ("app/models", "lib"), by path
};

}  // namespace talmeq_ostrel::lang::ruby
