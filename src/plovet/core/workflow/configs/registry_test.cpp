#include "plovet/core/workflow/configs/registry.hpp"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plovet/base/shellquote.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/prompts_embedded.hpp"
#include "plovet/core/stages.hpp"
#include "plovet/core/workflow/configs/deepwiki.hpp"
#include "plovet/core/workflow/executor.hpp"
#include "plovet/core/workflow/helpers.hpp"

namespace plovet::core::workflow::configs {
namespace {

using definitions::StageDefinition;
using definitions::WorkflowConfig;

TEST(WorkflowRegistry, ServesEachWorkflowUnderItsOwnName) {
  const std::set<std::string_view> expected = {"specify",   "clarify",         "plan",    "tasks",
                                               "implement", "checklist",       "analyze", "review",
                                               "tests",     "analyze-project", "deepwiki"};
  EXPECT_EQ(std::set<std::string_view>(workflow_names().begin(), workflow_names().end()), expected);
  for (const auto name : workflow_names()) {
    const WorkflowConfig* table = get_workflow(name);
    ASSERT_NE(table, nullptr) << name;
    EXPECT_EQ(table->name(), name);
    EXPECT_EQ(get_workflow(name), table) << "one table per process: " << name;
  }
}

TEST(WorkflowRegistry, KnowsNoOtherCommand) {
  for (const char* name :
       {"constitution", "generate-guidelines", "", "Plan", "plan ", "specify/01", "fullsurvey"}) {
    EXPECT_EQ(get_workflow(name), nullptr) << name;
  }
}

// The tables kept per workflow outside the registry: each key must name a registered workflow, so
// that a renamed or removed workflow cannot leave a row behind.
TEST(WorkflowRegistry, EveryPerWorkflowTableNamesRegisteredWorkflows) {
  std::vector<std::pair<std::string, std::string>> keys;  // (table, key)
  for (const auto& [name, artifacts] : executor::WORKFLOW_ARTIFACTS)
    keys.emplace_back("WORKFLOW_ARTIFACTS", name);
  for (const auto name : helpers::workflows_with_next_steps())
    keys.emplace_back("next steps", name);
  for (const auto& name : stages::PERFEATURE_COMMANDS)
    keys.emplace_back("PERFEATURE_COMMANDS", name);
  for (const auto& name : stages::BRANCH_AGNOSTIC_COMMANDS)
    keys.emplace_back("BRANCH_AGNOSTIC_COMMANDS", name);
  for (const auto& name : stages::STANDALONE_COMMANDS) {
    // A standalone command the runner knows of before any workflow is registered for it.
    if (name != "generate-guidelines") keys.emplace_back("STANDALONE_COMMANDS", name);
  }
  for (const auto& [table, key] : keys)
    EXPECT_NE(get_workflow(key), nullptr) << table << ": " << key;
}

TEST(WorkflowRegistry, DeepwikiIsTheTableStageDetectionReads) {
  EXPECT_EQ(get_workflow("deepwiki"), &deepwiki::DEEPWIKI_WORKFLOW());
}

// ---- The prompt store holds exactly what the tables and the constitution name. ----

const std::vector<std::string> CONSTITUTION_STAGES = {"01-initialize", "02-collect-principles",
                                                      "03-generate"};

// The keys of a stage run's execution context, which every workflow fragment may use.
const std::set<std::string> CONTEXT_KEYS = {"command",        "stage",
                                            "total_stages",   "feature_dir",
                                            "feature",        "jira",
                                            "scope",          "folder_exists",
                                            "state_exists",   "analysis_dir",
                                            "project_path",   "chunk",
                                            "next_command",   "scope_command",
                                            "next_iteration", "wiki_dir",
                                            "priority",       "component",
                                            "commits",        "since",
                                            "iterations",     "implement_completed",
                                            "analysis_root"};
// The values the constitution command renders its fragments with.
const std::set<std::string> CONSTITUTION_KEYS = {"stage", "total_stages", "project_path",
                                                 "principles", "source"};

// Every fragment id a stage can load: its own fragment and every chunk of every scope.
std::set<std::string> fragments_of(const StageDefinition& stage) {
  std::set<std::string> ids = {stage.fragment};
  if (stage.chunks) {
    for (const auto& [num, id] : *stage.chunks) ids.insert(id);
  }
  if (stage.chunk_scope_map) {
    for (const auto& [scope, chunks] : *stage.chunk_scope_map) {
      for (const auto& [num, id] : chunks) ids.insert(id);
    }
  }
  return ids;
}

std::set<std::string> fragments_named_by(const WorkflowConfig& table) {
  std::set<std::string> ids;
  for (const StageDefinition& stage : table.stages()) ids.merge(fragments_of(stage));
  return ids;
}

// Workflow folder -> the fragment ids its callers load: for a workflow with a table, the
// fragments its stages and chunk maps name (the order lists stage ids, which are not always
// fragment ids); for the constitution, the ids of its order.
std::map<std::string, std::set<std::string>> named_fragments() {
  std::map<std::string, std::set<std::string>> named;
  for (const auto name : workflow_names())
    named[std::string(name)] = fragments_named_by(*get_workflow(name));
  named["constitution"].insert(CONSTITUTION_STAGES.begin(), CONSTITUTION_STAGES.end());
  for (const auto& id : prompts::get_stage_order("constitution")) named["constitution"].insert(id);
  return named;
}

TEST(PromptCatalogue, StageOrderListsEachTablesIdsInStageOrder) {
  for (const auto name : workflow_names()) {
    EXPECT_EQ(prompts::get_stage_order(name), get_workflow(name)->get_stage_order()) << name;
  }
  EXPECT_EQ(prompts::get_stage_order("constitution"), CONSTITUTION_STAGES);
}

TEST(PromptCatalogue, EveryNamedFragmentExists) {
  std::vector<std::string> missing;
  for (const auto& [workflow, ids] : named_fragments()) {
    for (const auto& id : ids) {
      try {
        prompts::get_prompt_fragment(workflow, id);
      } catch (const base::FileNotFoundError&) {
        missing.push_back(workflow + "/" + id);
      }
    }
  }
  EXPECT_TRUE(missing.empty()) << "missing fragments: " << ::testing::PrintToString(missing);
}

TEST(PromptCatalogue, NoFileIsOrphaned) {
  const auto named = named_fragments();
  std::vector<std::string> orphans;
  for (const auto& file : prompts::embedded_files()) {
    const std::string path(file.path);
    const auto slash = path.find('/');
    const std::string workflow = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    const auto known = named.find(workflow);
    bool used = false;
    if (known != named.end()) {
      if (rest == "order") {
        used = true;
      } else if (rest.size() > 3 && rest.ends_with(".md")) {
        used = known->second.count(rest.substr(0, rest.size() - 3)) > 0;
      }
    }
    if (!used) orphans.push_back(path);
  }
  EXPECT_TRUE(orphans.empty()) << "files no workflow loads: " << ::testing::PrintToString(orphans);
}

// The names of every tag of a Mustache template (comments skipped). Partials and delimiter
// changes come back with their sigil, so they fail any key check.
std::vector<std::string> tag_names(const std::string& text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while ((pos = text.find("{{", pos)) != std::string::npos) {
    const bool triple = text.compare(pos, 3, "{{{") == 0;
    const std::size_t open = pos + (triple ? 3 : 2);
    const std::size_t close = text.find(triple ? "}}}" : "}}", open);
    if (close == std::string::npos) {
      names.push_back(text.substr(pos));
      break;
    }
    std::string inner = base::trim(text.substr(open, close - open));
    pos = close + (triple ? 3 : 2);
    if (inner.starts_with("!")) continue;
    if (!inner.empty() && std::string("#^/&").find(inner.front()) != std::string::npos) {
      inner = base::trim(inner.substr(1));
    }
    names.push_back(inner);
  }
  return names;
}

TEST(PromptCatalogue, TagLintFindsEveryKindOfTag) {
  EXPECT_EQ(
      tag_names(
          "a {{x}} {{{ y }}} {{& z}} {{#s}}{{/s}} {{^ t }} {{! note }} {{>p}} {{=<% %>=}} {{open"),
      (std::vector<std::string>{"x", "y", "z", "s", "s", "t", ">p", "=<% %>=", "{{open"}));
}

TEST(PromptCatalogue, EveryTagNamesAValueItsRendererSupplies) {
  for (const auto& file : prompts::embedded_files()) {
    const std::string path(file.path);
    if (!path.ends_with(".md")) continue;
    const std::set<std::string>& allowed =
        path.starts_with("constitution/") ? CONSTITUTION_KEYS : CONTEXT_KEYS;
    const std::string content(file.content);
    for (const auto& name : tag_names(content)) {
      EXPECT_TRUE(allowed.count(name)) << path << ": unknown tag '" << name << "'";
    }
    EXPECT_NO_THROW(prompts::render_prompt(content, base::Value::object())) << path;
  }
}

// The tags of `text` that stand inside a pair of quotes on their line: a plain tag inserts a value
// already quoted for the shell, and quotes around it would quote the quoting. A ' between two
// letters or digits is an apostrophe ("feature's"), not a quote.
std::vector<std::string> tags_inside_quotes(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : base::split(text, "\n")) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "{{") == 0) {
        const std::size_t close = line.find("}}", i);
        if (quote != 0)
          found.push_back(line.substr(i, close == std::string::npos ? close : close + 2 - i));
        if (close == std::string::npos) break;
        i = close + 1;
        continue;
      }
      const char c = line[i];
      if (c != '\'' && c != '"') continue;
      const bool apostrophe = c == '\'' && i > 0 && i + 1 < line.size() &&
                              std::isalnum(static_cast<unsigned char>(line[i - 1])) &&
                              std::isalnum(static_cast<unsigned char>(line[i + 1]));
      if (apostrophe) continue;
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  return found;
}

TEST(PromptCatalogue, QuoteLintFindsTagsBetweenQuotes) {
  EXPECT_EQ(tags_inside_quotes("create-feature '{{feature}}' --jira={{jira}}\n"
                               "the user's {{feature_dir}} and the users' file\n"
                               "--since=\"{{since}} ago\" {{#commits}}x{{/commits}}\n"
                               "say 'x' then {{wiki_dir}}"),
            (std::vector<std::string>{"{{feature}}", "{{since}}"}));
}

// The tags that insert their value unquoted ({{{x}}} or {{& x}}): only values that are prose
// or a command line already, and never where a command line takes a value.
const std::set<std::string> RAW_TAG_KEYS = {"feature", "principles", "source", "scope_command"};

// The names of the raw tags of `text`; with `removed`, the text without them.
std::vector<std::string> raw_tag_names(const std::string& text, std::string* removed = nullptr) {
  std::vector<std::string> names;
  std::size_t kept = 0;
  for (std::size_t pos = text.find("{{"); pos != std::string::npos;
       pos = text.find("{{", pos + 2)) {
    const bool triple = text.compare(pos, 3, "{{{") == 0;
    const std::size_t open = pos + (triple ? 3 : 2);
    const std::size_t close = text.find(triple ? "}}}" : "}}", open);
    if (close == std::string::npos) break;
    std::string inner = base::trim(text.substr(open, close - open));
    if (!triple && !inner.starts_with("&")) continue;
    names.push_back(triple ? inner : base::trim(inner.substr(1)));
    if (removed) *removed += text.substr(kept, pos - kept);
    kept = close + (triple ? 3 : 2);
    pos = kept - 2;
  }
  if (removed) *removed += text.substr(kept);
  return names;
}

TEST(PromptCatalogue, NoTagSitsInsideQuotesAndFewAreRaw) {
  for (const auto& file : prompts::embedded_files()) {
    const std::string path(file.path);
    if (!path.ends_with(".md")) continue;
    const std::string content(file.content);
    EXPECT_EQ(tags_inside_quotes(content), std::vector<std::string>{}) << path;
    for (const auto& name : raw_tag_names(content))
      EXPECT_TRUE(RAW_TAG_KEYS.count(name)) << path << ": '" << name << "' is inserted unquoted";
  }
}

// Every fragment, its raw tags taken out, rendered with a value that would run code if the
// shell read it raw: the value shows up only in its quoted form (where its ' becomes '\''), never
// as it stands.
TEST(PromptCatalogue, RenderedFragmentsQuoteEveryInsertedValue) {
  const std::string hostile = "x'; touch MARK; echo '";
  EXPECT_EQ(base::shell_quote(hostile).find(hostile), std::string::npos);
  for (const auto& file : prompts::embedded_files()) {
    const std::string path(file.path);
    if (!path.ends_with(".md")) continue;
    const std::set<std::string>& keys =
        path.starts_with("constitution/") ? CONSTITUTION_KEYS : CONTEXT_KEYS;
    base::Value values = base::Value::object();
    for (const auto& key : keys) values[key] = hostile;
    std::string quoted_tags_only;
    raw_tag_names(std::string(file.content), &quoted_tags_only);
    const std::string rendered = prompts::render_prompt(quoted_tags_only, values);
    EXPECT_EQ(rendered.find(hostile), std::string::npos) << path;
  }
  std::string removed;
  EXPECT_EQ(raw_tag_names("a {{{x}}} b {{& y}} {{z}} {{#s}}c{{/s}}", &removed),
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(removed, "a  b  {{z}} {{#s}}c{{/s}}");
}

// The commands of `text` that run a workflow whose progress is kept per feature without naming a
// stage. Such a run resumes after the stage recorded last, or lands on the Complete stage of a
// finished workflow, so a prompt that sends the agent to another workflow names where it starts.
// A command ends at a backtick or a line end.
std::vector<std::string> bare_workflow_commands(const std::string& text) {
  const std::string program = "diduvoder ";
  std::vector<std::string> found;
  for (std::size_t pos = text.find(program); pos != std::string::npos;
       pos = text.find(program, pos + 1)) {
    std::size_t end = pos + program.size();
    while (end < text.size() &&
           (std::islower(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-'))
      ++end;
    const std::string name = text.substr(pos + program.size(), end - pos - program.size());
    if (!stages::PERFEATURE_COMMANDS.contains(name)) continue;
    const std::size_t stop = text.find_first_of("`\n", end);
    const std::string command =
        text.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
    if (command.find(" --stage=") == std::string::npos) found.push_back(command);
  }
  return found;
}

TEST(PromptCatalogue, BareWorkflowLintFindsCommandsWithoutAStage) {
  EXPECT_EQ(bare_workflow_commands("run `diduvoder plan`, not `diduvoder plan --stage=1` or "
                                   "`diduvoder analyze-project`\ndiduvoder review --commits=2\n"
                                   "`diduvoder constitution` and `diduvoder create-feature x`"),
            (std::vector<std::string>{"diduvoder plan", "diduvoder review --commits=2"}));
}

// Every command of a prompt that runs a feature workflow names the stage to start at.
TEST(PromptCatalogue, NoPromptNamesAFeatureWorkflowWithoutAStage) {
  for (const auto& file : prompts::embedded_files()) {
    const std::string path(file.path);
    if (!path.ends_with(".md")) continue;
    EXPECT_EQ(bare_workflow_commands(std::string(file.content)), std::vector<std::string>{})
        << path;
  }
}

// The executor titles a stage's block from the first "# " line of its rendered fragment, so the
// stage's fragment and each of its chunks open with the stage's title.
TEST(PromptCatalogue, StageFragmentsOpenWithTheStageTitle) {
  for (const auto name : workflow_names()) {
    for (const StageDefinition& stage : get_workflow(name)->stages()) {
      for (const auto& fragment : fragments_of(stage)) {
        std::string text;
        try {
          text = prompts::get_prompt_fragment(name, fragment);
        } catch (const base::FileNotFoundError&) {
          continue;  // reported by EveryNamedFragmentExists
        }
        EXPECT_EQ(text.substr(0, text.find('\n')), "# " + stage.title) << name << "/" << fragment;
      }
    }
  }
}

}  // namespace
}  // namespace plovet::core::workflow::configs
