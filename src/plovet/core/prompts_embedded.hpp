#pragma once
// The prompt files compiled into the binary (generated from the prompts folder at build time).

#include <span>
#include <string_view>

namespace plovet::core::prompts {

struct EmbeddedFile {
  std::string_view path;     // relative to the prompts folder, e.g. "plan/01-setup.md"
  std::string_view content;  // the file's bytes
};

// Every embedded file, sorted by path.
std::span<const EmbeddedFile> embedded_files();

}  // namespace plovet::core::prompts
