#pragma once
// Router prefixes of the routes of an index, worked out when get-api-endpoints answers.
//
// A route is declared on a router object (FastAPI APIRouter, Flask Blueprint, Express Router, or
// the application itself); that object may carry a prefix of its own (APIRouter(prefix=...),
// Blueprint(..., url_prefix=...)) and be included in another with a further prefix
// (include_router(r, prefix=...), register_blueprint(bp, url_prefix=...), app.use("/api", r)).
// The inclusions are followed through the files of the repository and their imports, outside
// test files. A prefix that is not a string literal is written {EXPRESSION}
// ("{settings.API_V1_STR}"); a router included nowhere the index sees keeps its own prefix only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::route_prefixes {

class Prefixes {
 public:
  // Reads the files that declare or include routers. Throws store::StoreError.
  Prefixes(const store::Db& db, const std::filesystem::path& root);

  // The prefix of the route declared on line `line` (1-based) of `file` ("" when none).
  std::string prefix_of(const std::string& file, int line);

 private:
  struct Router {
    std::string prefix;  // its own prefix, "" when none
    bool flask = false;  // a Blueprint: a prefix given where it is registered replaces its own
  };
  struct Inclusion {
    std::string file, parent, child;  // the including file, the including object, the child
    std::optional<std::string> prefix;
  };
  struct Import {
    int line;
    std::string module, resolved;
  };
  struct Source {
    std::string text;
    std::vector<std::string_view> lines;
    std::vector<bool> code;
  };

  void read_file(const std::string& path, const std::string& language);
  std::optional<std::string> node(const std::string& file, const std::string& name) const;
  const Import* imported_name(const std::string& file, const std::string& name) const;
  std::string prefix_of_node(const std::string& node, int depth);

  const store::Db& db_;
  std::filesystem::path root_;
  std::map<std::string, Source> sources_;               // path -> text
  std::map<std::string, Router> routers_;               // "file#name" -> router
  std::vector<Inclusion> inclusions_;                   // by file and line
  std::map<std::string, std::vector<Import>> imports_;  // path -> resolved imports
  std::map<std::string, std::string> memo_;             // node -> its prefix
};

}  // namespace talmeq_ostrel::route_prefixes
