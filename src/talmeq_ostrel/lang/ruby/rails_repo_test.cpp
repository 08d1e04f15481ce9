// The code-index tools on a small Rails application: Ruby's method names, views, mixins,
// autoloaded constants and routes.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::ruby {
namespace {

using V = std::vector<std::string>;

plovet::testing::RepoFiles rails_repo() {
  return {
      {"app/models/application_record.rb",
       "class ApplicationRecord < ActiveRecord::Base\n  primary_abstract_class\nend\n"},
      {"app/models/account.rb",
       "class Account < ApplicationRecord\n"
       "  include Syncable, Monetizable\n\n"
       "  def linked?\n    plaid_item.present?\n  end\n\n"
       "  def sync!\n    Account::Syncer.new(self).perform\n  end\n\n"
       "  def label=(text)\n    @label = text\n  end\n\n"
       "  def linked\n    :legacy\n  end\nend\n"},
      {"app/models/concerns/syncable.rb",
       "module Syncable\n  extend ActiveSupport::Concern\n\n  def sync_later\n  end\nend\n"},
      {"app/models/concerns/monetizable.rb",
       "module Monetizable\n  extend ActiveSupport::Concern\nend\n"},
      {"app/models/transaction.rb",
       "class Transaction < ApplicationRecord\n  include(Monetizable) # money\nend\n"},
      {"app/models/account/syncer.rb",
       "class Account::Syncer\n  def initialize(account)\n    @account = account\n  end\n\n"
       "  def perform\n    return unless @account.linked?\n    @account.label = \"synced\"\n"
       "  end\nend\n"},
      {"app/models/account/entry.rb",
       "class Account::Entry\n  def syncer\n    Syncer.new(account)\n  end\nend\n"},
      {"app/models/account/importer.rb",
       "class Account::Importer < Account::Syncer\n  ROWS = 10\n\n  def import\n  end\n\n"
       "  class Row\n    def self.parse(line)\n    end\n  end\nend\n"},
      {"app/models/plaid_item/syncer.rb",
       "module PlaidItem\n  class Syncer\n    def perform\n    end\n  end\nend\n"},
      {"app/controllers/accounts_controller.rb",
       "class AccountsController < ApplicationController\n"
       "  def show\n    @account = Account.find(params[:id])\n"
       "    @account.sync! if @account.linked?\n  end\nend\n"},
      {"app/controllers/application_controller.rb",
       "class ApplicationController < ActionController::Base\nend\n"},
      {"app/helpers/accounts_helper.rb",
       "module AccountsHelper\n  def format_money(amount)\n    amount.to_s\n  end\n\n"
       "  def badge_for(account)\n    account.label\n  end\n\n"
       "  def never_used(x)\n    x\n  end\nend\n"},
      {"app/views/accounts/show.html.erb",
       "<h1><%= @account.label %></h1>\n<p><%= format_money(@account.balance) %></p>\n"},
      {"app/views/accounts/_badge.html.haml", "%span= badge_for(account)\n"},
      {"app/views/accounts/show.json.jbuilder", "json.balance format_money(@account.balance)\n"},
      {"config/routes.rb",
       "Rails.application.routes.draw do\n"
       "  root \"pages#dashboard\"\n"
       "  get \"up\" => \"rails/health#show\", as: :rails_health_check\n"
       "  resources :accounts, only: %i[index show] do\n"
       "    member do\n      post :sync\n    end\n"
       "    collection do\n      get :summary\n    end\n"
       "    resources :entries, except: [:new, :edit, :update]\n"
       "    resource :match, only: :show, module: :accounts\n"
       "  end\n"
       "  resource :profile, only: [:show]\n"
       "  namespace :settings do\n"
       "    resource :billing, only: :show\n"
       "    resource :api_key, only: :show\n"
       "    resource :preferences, only: :show\n"
       "    get \"security\", to: \"securities#show\"\n"
       "  end\n"
       "  namespace :webhooks do\n    post \"plaid\"\n  end\n"
       "  scope \"/api\", module: \"api\" do\n"
       "    match \"ping\", to: \"health#ping\", via: [:get, :post]\n"
       "  end\n"
       "  mount Sidekiq::Web => \"/sidekiq\"\n"
       "  # get \"/commented\", to: \"pages#commented\"\n"
       "end\n"},
      {"lib/tasks/accounts.rake",
       "namespace :accounts do\n  task sync: :environment do\n"
       "    Account.find_each(&:sync!)\n  end\nend\n"},
  };
}

class RailsRepo : public ::testing::Test {
 protected:
  // Builds the index once for the whole suite, and every test of RailsRepo shares it;
  // TearDownTestSuite deletes it and resets the pointer.
  static void SetUpTestSuite() { repo_ = new plovet::testing::IndexedRepo(rails_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  // "file:line" of each item of the answer's `key`, whose line is under `line_key`.
  static V places(const char* tool, const std::string& fqn, const char* key,
                  const char* line_key = "line") {
    auto answer = repo_->query(tool, {{"fqn", fqn}});
    V out;
    // Items keep the answer's order, so the expectations check order as well as content.
    for (const auto& item : answer[key])
      out.push_back(item["file"].get<std::string>() + ":" +
                    std::to_string(item[line_key].get<long long>()));
    return out;
  }
  static inline plovet::testing::IndexedRepo* repo_ = nullptr;
};

// A method whose name ends in "?", "!" or "=" is called and named by that whole name, calls
// without parentheses included (perform, which calls linked?, is called in account.rb); the name
// without the ending is another method.
TEST_F(RailsRepo, MethodNamesKeepTheirEnding) {
  EXPECT_EQ(places("get-callers", "linked?", "callers", "call_line"),
            (V{"app/controllers/accounts_controller.rb:4", "app/models/account/syncer.rb:7",
               "app/models/account.rb:9"}));
  EXPECT_EQ(places("get-references", "sync!", "references"),
            (V{"app/controllers/accounts_controller.rb:4", "lib/tasks/accounts.rake:3"}));
  // `@account.label = "synced"`, with spaces around the sign, refers to label=. The helper's
  // `account.label` calls the reader and is not listed.
  EXPECT_EQ(places("get-references", "label=", "references"), V{"app/models/account/syncer.rb:8"});
  // `linked` is defined in account.rb but never called; the many `linked?` calls must not count
  // for it.
  EXPECT_EQ(places("get-references", "linked", "references"), V{});
}

// A parent outside the project is written in Ruby's form, and its descendants can be asked for by
// it (or with dots).
TEST_F(RailsRepo, OutsideParentsAreAskedForInRubysForm) {
  // ActiveRecord::Base has no file in the tree, so ApplicationRecord's only ancestor is shown as
  // external.
  EXPECT_EQ(repo_->related("ApplicationRecord", "ancestors"), V{"ActiveRecord::Base (external)"});
  for (const char* fqn : {"ActiveRecord::Base", "ActiveRecord.Base"}) {
    // Depth 2 reaches Account and Transaction through ApplicationRecord, and the reported fqn uses
    // "::" for both spellings asked for.
    auto answer = repo_->query("get-type-hierarchy",
                               {{"fqn", fqn}, {"direction", "descendants"}, {"depth", 2}});
    EXPECT_EQ(answer["found"], true) << fqn;
    EXPECT_EQ(answer["type"]["fqn"], "ActiveRecord::Base") << fqn;
    V names = plovet::testing::IndexedRepo::column(answer["descendants"], "fqn");
    EXPECT_EQ(names, (V{"ApplicationRecord", "Account", "Transaction"})) << fqn;
  }
  // A name that no indexed file defines or names as a parent is not found.
  EXPECT_EQ(repo_->query("get-type-hierarchy", {{"fqn", "ActiveRecord::Nothing"}})["found"], false);
}

// Rake tasks and Jbuilder views are Ruby; the names in ERB and Haml views are uses.
TEST_F(RailsRepo, ViewsAndTasksCount) {
  // Only lib/tasks/accounts.rake matches the pattern; it is indexed as Ruby although it is not a
  // .rb file.
  auto files = repo_->query("list-files", {{"pattern", "**/*.rake"}})["files"];
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0]["language"], "ruby");
  files = repo_->query("list-files", {{"pattern", "**/*.jbuilder"}})["files"];
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0]["language"], "ruby");
  EXPECT_EQ(places("get-references", "format_money", "references"),
            (V{"app/views/accounts/show.html.erb:2", "app/views/accounts/show.json.jbuilder:1"}));
  // The Haml line `%span= badge_for(account)` is the only use of badge_for.
  EXPECT_EQ(places("get-references", "badge_for", "references"),
            V{"app/views/accounts/_badge.html.haml:1"});
  // Dead code must hold never_used, which nothing calls, and must leave out the two helpers that
  // only views use.
  auto answer = repo_->query("get-dead-code");
  const auto& dead = answer["symbols"];
  V names = plovet::testing::IndexedRepo::column(dead, "name");
  EXPECT_NE(std::find(names.begin(), names.end(), "never_used"), names.end());
  for (const char* used : {"format_money", "badge_for"})
    EXPECT_EQ(std::find(names.begin(), names.end(), used), names.end()) << used;
}

// Modules mixed in by include, extend or prepend are ancestors in the type hierarchy.
TEST_F(RailsRepo, MixinsAreAncestors) {
  // Each type of the answer at depth 1 as "name file", or as "name (external)" when the type has
  // no file in the tree.
  auto related = [](const char* name, const char* direction) {
    auto answer =
        repo_->query("get-type-hierarchy", {{"fqn", name}, {"direction", direction}, {"depth", 1}});
    V out;
    for (const auto& t : answer[direction])
      out.push_back(t["name"].get<std::string>() + " " +
                    (t["external"] == true ? "(external)" : t["file"].get<std::string>()));
    return out;
  };
  // `include Syncable, Monetizable` on one line mixes in both modules, so Syncable's only
  // descendant is Account.
  EXPECT_EQ(related("Syncable", "descendants"), V{"Account app/models/account.rb"});
  // Transaction's `include(Monetizable) # money`, with parentheses and a trailing comment, also
  // makes it a descendant.
  EXPECT_EQ(related("Monetizable", "descendants"),
            (V{"Account app/models/account.rb", "Transaction app/models/transaction.rb"}));
  // The superclass comes first, then the mixins in the order the include line lists them.
  EXPECT_EQ(related("Account", "ancestors"),
            (V{"ApplicationRecord app/models/application_record.rb",
               "Syncable app/models/concerns/syncable.rb",
               "Monetizable app/models/concerns/monetizable.rb"}));
  // `extend ActiveSupport::Concern` makes Concern an ancestor of the module; it has no file, so it
  // is external and shown by its last part.
  EXPECT_EQ(related("Syncable", "ancestors"), V{"Concern (external)"});
}

// Qualified names are Ruby's, whether a class is nested in its module or declared as
// `class Account::Importer` (what that class holds too); a member is joined to its owner by ".".
// Lookups take that form, and a plain name that several classes share is ambiguous.
TEST_F(RailsRepo, QualifiedNamesAreInRubysForm) {
  // Each symbol of the file as "kind fqn in scope".
  auto symbols = [](const char* path) {
    V out;
    auto answer = repo_->query("get-file-symbols", {{"path", path}});
    for (const auto& s : answer["symbols"])
      out.push_back(s["kind"].get<std::string>() + " " + s["fqn"].get<std::string>() + " in " +
                    s["scope"].get<std::string>());
    return out;
  };
  // `class Account::Importer` has scope Account. The constant ROWS and the nested class Row take
  // its full name as prefix, and the methods import and self.parse are joined to their owner by
  // ".".
  EXPECT_EQ(symbols("app/models/account/importer.rb"),
            (V{"class Account::Importer in Account",
               "constant Account::Importer::ROWS in Account::Importer",
               "method Account::Importer.import in Account::Importer",
               "class Account::Importer::Row in Account::Importer",
               "method Account::Importer::Row.parse in Account::Importer::Row"}));
  // The top-level module PlaidItem has an empty scope, hence nothing after "in "; the class nested
  // in it is PlaidItem::Syncer.
  EXPECT_EQ(symbols("app/models/plaid_item/syncer.rb"),
            (V{"module PlaidItem in ", "class PlaidItem::Syncer in PlaidItem",
               "method PlaidItem::Syncer.perform in PlaidItem::Syncer"}));
  // A leading "::" finds the same type as the plain path; Account::Importer is its descendant
  // through `< Account::Syncer`.
  for (const char* fqn : {"Account::Syncer", "::Account::Syncer"}) {
    auto type = repo_->query("get-type-hierarchy", {{"fqn", fqn}});
    EXPECT_EQ(type["type"]["file"], "app/models/account/syncer.rb") << fqn;
    EXPECT_EQ(plovet::testing::IndexedRepo::column(type["descendants"], "fqn"),
              V{"Account::Importer"});
    EXPECT_EQ(repo_->query("analyze-impact", {{"fqn", fqn}})["found"], true) << fqn;
  }
  // The bare name Syncer fits two classes, so the answer is found but ambiguous: it names no type
  // and lists both as candidates.
  auto shared = repo_->query("get-type-hierarchy", {{"fqn", "Syncer"}});
  EXPECT_EQ(shared["found"], true);
  EXPECT_EQ(shared["ambiguous"], true);
  EXPECT_EQ(shared["type"], nullptr);
  EXPECT_EQ(plovet::testing::IndexedRepo::column(shared["candidates"], "fqn"),
            (V{"Account::Syncer", "PlaidItem::Syncer"}));
  // Account is the fqn of one class only; the nested Account::... classes do not make it
  // ambiguous.
  EXPECT_EQ(repo_->query("get-type-hierarchy", {{"fqn", "Account"}})["ambiguous"], false);
}

// A constant used in a file is an import of the file Rails' naming rule gives it under app/*/,
// app/*/concerns and lib/, nested in the namespaces of the file's own path; one that names no
// file of the tree (ActiveRecord::Base) is none.
TEST_F(RailsRepo, AutoloadedConstantsAreImports) {
  // Each import of the file as "constant -> resolved file".
  auto imports = [](const char* path) { return repo_->imports_of(path); };
  EXPECT_EQ(imports("app/models/account.rb"),
            (V{"ApplicationRecord -> app/models/application_record.rb",
               "Syncable -> app/models/concerns/syncable.rb",
               "Monetizable -> app/models/concerns/monetizable.rb",
               "Account::Syncer -> app/models/account/syncer.rb"}));
  // The path app/models/account/entry.rb gives the namespace Account, so Syncer is tried first as
  // Account::Syncer and resolves to account/syncer.rb.
  EXPECT_EQ(imports("app/models/account/entry.rb"), V{"Syncer -> app/models/account/syncer.rb"});
  // ActiveRecord::Base names no file of the tree and ApplicationRecord is defined here, so the
  // file has no imports.
  EXPECT_EQ(imports("app/models/application_record.rb"), V{});
  // At depth 1 the files affected by Account are those whose constants resolve to account.rb: the
  // controller's Account.find and the rake task's Account.find_each. Uses of Account::Syncer
  // resolve to syncer.rb instead.
  auto impact = repo_->query("analyze-impact", {{"fqn", "Account"}, {"depth", 1}});
  EXPECT_EQ(impact["affected_files"].get<V>(),
            (V{"app/controllers/accounts_controller.rb", "lib/tasks/accounts.rake"}));
}

// The routes config/routes.rb draws: verbs, root, resources with their standard actions (only,
// except, nested, member and collection), namespace and scope prefixes, mount.
TEST_F(RailsRepo, RoutesFileDrawsEndpoints) {
  V found;
  auto answer = repo_->query("get-api-endpoints");
  // Every endpoint must come from config/routes.rb; the other Ruby files of the tree draw no
  // routes.
  for (const auto& e : answer["endpoints"]) {
    EXPECT_EQ(e["file"], "config/routes.rb");
    found.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                    e["handler"].get<std::string>());
  }
  // Expected in the order of routes.rb. `only: %i[index show]` leaves two of the plural actions.
  // Member and collection routes sit under /accounts/:id and /accounts. The nested entries, with
  // new, edit and update excepted, sit under /accounts/:account_id. `resource :match` with
  // `module: :accounts` gives the plural controller accounts/matches. Namespace settings prefixes
  // both path and controller, and preferences stays as it is. The match with two verbs gives two
  // routes, mount gives ANY, and the commented get gives none.
  EXPECT_EQ(found, (V{
                       "GET / pages#dashboard",
                       "GET /up rails/health#show",
                       "GET /accounts accounts#index",
                       "GET /accounts/:id accounts#show",
                       "POST /accounts/:id/sync accounts#sync",
                       "GET /accounts/summary accounts#summary",
                       "GET /accounts/:account_id/entries entries#index",
                       "POST /accounts/:account_id/entries entries#create",
                       "GET /accounts/:account_id/entries/:id entries#show",
                       "DELETE /accounts/:account_id/entries/:id entries#destroy",
                       "GET /accounts/:account_id/match accounts/matches#show",
                       "GET /profile profiles#show",
                       "GET /settings/billing settings/billings#show",
                       "GET /settings/api_key settings/api_keys#show",
                       "GET /settings/preferences settings/preferences#show",
                       "GET /settings/security settings/securities#show",
                       "POST /webhooks/plaid webhooks#plaid",
                       "GET /api/ping api/health#ping",
                       "POST /api/ping api/health#ping",
                       "ANY /sidekiq Sidekiq::Web",
                   }));
}

// A resource's own parameter (`param:`), its nested routes named after it, and routes served in
// place (a redirect, a lambda), which no controller's action handles.
TEST(RailsRoutes, ParametersAndEndpointsWrittenInPlace) {
  // A repo of its own, separate from the suite's shared fixture, holding just a routes file and
  // one controller.
  plovet::testing::IndexedRepo repo({
      {"config/routes.rb",
       "Rails.application.routes.draw do\n"
       "  resources :budgets, only: %i[show update], param: :month_year do\n"
       "    resources :categories, only: :index\n  end\n"
       "  get \"privacy\", to: redirect(\"https://example.com/privacy\")\n"
       "  get \"terms\" => redirect(\"/legal\")\n"
       "  get \"health\", to: ->(env) { [200, {}, [\"ok\"]] }\n"
       "  get \"pages\", to: \"pages#show\"\nend\n"},
      {"app/controllers/pages_controller.rb", "class PagesController\nend\n"},
  });
  V found;
  auto answer = repo.query("get-api-endpoints");
  for (const auto& e : answer["endpoints"])
    found.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                    e["handler"].get<std::string>());
  // `param: :month_year` replaces :id in the budget paths. The nested categories get
  // :budget_month_year, made of the singular name, "_" and the param. Update yields both PATCH and
  // PUT. The redirect and lambda targets have the handler <anonymous>, while pages#show stays a
  // controller action.
  EXPECT_EQ(
      found,
      (V{"GET /budgets/:month_year budgets#show", "PATCH /budgets/:month_year budgets#update",
         "PUT /budgets/:month_year budgets#update",
         "GET /budgets/:budget_month_year/categories categories#index", "GET /privacy <anonymous>",
         "GET /terms <anonymous>", "GET /health <anonymous>", "GET /pages pages#show"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::ruby
