#pragma once
// Which files of a tree are not the project's own code: libraries copied into it (vendored) and
// the output of tools (generated, minified). They stay indexed and searchable; the questions
// about the project's own code (get-dead-code) leave them out.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talmeq_ostrel::vendored {

namespace fs = std::filesystem;

// The origin the store keeps for a file (files.origin): OWN for the project's own code.
inline constexpr std::string_view OWN = "";
inline constexpr std::string_view VENDORED = "vendored";
inline constexpr std::string_view GENERATED = "generated";
inline constexpr std::string_view MINIFIED = "minified";

// Source files whose lines average more characters than this read as minified; files smaller
// than MINIFIED_MIN_SIZE bytes never do (one long line of a short file is no bundle).
inline constexpr std::int64_t MINIFIED_LINE_LENGTH = 500;
inline constexpr std::int64_t MINIFIED_MIN_SIZE = 2048;

// Whether a file of `size` bytes that holds `newlines` line breaks reads as minified.
bool minified(std::int64_t size, std::int64_t newlines);

// The origins of the files of one tree.
class Classifier {
 public:
  // Reads what the tree says of `paths` (its files, "/"-separated, relative to `root`): the
  // library folders under deps/ and external/, and, when a .gitattributes file is among `paths`,
  // the linguist-vendored and linguist-generated attributes git gives each path (none when git
  // cannot say).
  Classifier(const fs::path& root, const std::vector<std::string>& paths);

  // The origin of `path` (one of `paths`), `minified_content` telling whether its content reads
  // as minified. The first rule that speaks decides:
  //  1. attributes: linguist-generated set: GENERATED; linguist-vendored set: VENDORED; either
  //     set to false: OWN, whatever the path says;
  //  2. a folder vendor/, third_party/, node_modules/ or bower_components/ on the path, or a
  //     folder under deps/ or external/ that holds a build file or a licence of its own: VENDORED;
  //  3. a folder dist/ or build/ on the path: GENERATED;
  //  4. a name ending in .min.js (.mjs, .cjs, .css), or minified content: MINIFIED;
  //  5. else OWN.
  std::string_view origin(const std::string& path, bool minified_content) const;

 private:
  std::unordered_map<std::string, std::string_view> attributed_;
  std::set<std::string, std::less<>> libraries_;
};

}  // namespace talmeq_ostrel::vendored
