#include "plovet/core/prompts.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <kainjow/mustache.hpp>

#include "plovet/base/shellquote.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/prompts_embedded.hpp"

namespace plovet::core::prompts {

namespace {

namespace base = plovet::base;

// The content of the embedded file at `path` (relative to the prompts folder), if any. The
// table is sorted by path, so a binary search finds it.
std::optional<std::string_view> find_embedded(const std::string& path) {
  const auto files = embedded_files();
  const auto it =
      std::lower_bound(files.begin(), files.end(), path,
                       [](const EmbeddedFile& f, const std::string& p) { return f.path < p; });
  if (it == files.end() || it->path != path) return std::nullopt;
  return it->content;
}

}  // namespace

std::vector<std::string> get_stage_order(std::string_view command) {
  std::vector<std::string> ids;
  const auto content = find_embedded(std::string(command) + "/order");
  if (!content) return ids;
  for (const auto& line : base::split_lines(*content)) {
    std::string id = base::trim(line);
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

std::string get_prompt_fragment(std::string_view workflow, std::string_view fragment_id) {
  const std::string path = std::string(workflow) + "/" + std::string(fragment_id) + ".md";
  const auto content = find_embedded(path);
  if (!content)
    throw base::FileNotFoundError(ENOENT, "Prompt fragment not found: prompts/" + path, path);
  return std::string(*content);
}

std::string render_prompt(const std::string& template_text, const base::Value& values) {
  if (!values.is_object()) throw base::TypeError("render_prompt needs a dictionary of values");
  kainjow::mustache::data data(kainjow::mustache::data::type::object);
  for (const auto& [key, value] : values.items()) {
    if (base::truthy(value)) {
      data.set(key, base::text_form(value));
    } else {
      data.set(key, false);
    }
  }
  kainjow::mustache::mustache tmpl(template_text);
  // The prompts hold command lines that the agent runs as printed, so a value goes in as one
  // shell word; ordinary values ("specs/001-login", "P2") print unchanged.
  tmpl.set_custom_escape([](const std::string& text) { return base::shell_quote(text); });
  if (!tmpl.is_valid()) throw RenderError("Invalid prompt template: " + tmpl.error_message());
  std::string rendered = tmpl.render(data);
  if (!tmpl.is_valid()) throw RenderError("Invalid prompt template: " + tmpl.error_message());
  return rendered;
}

std::optional<std::string> heading_title(std::string_view content) {
  for (const std::string& line : base::split(content, "\n")) {
    const std::string trimmed = base::trim(line);
    if (trimmed.rfind("# ", 0) == 0) return base::trim(std::string_view(trimmed).substr(2));
  }
  return std::nullopt;
}

}  // namespace plovet::core::prompts
