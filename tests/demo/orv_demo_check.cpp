// Checks a demo database against the test schema: every table, view,
// procedure and generator the test databases of the service's parts hold and
// the service's sources name is in the demo, with every column (and procedure
// output) of it they name, and each procedure takes as many inputs; and
// every table the service's own statements write is in the demo.
//   orv_demo_check <demo.fdb> <source folder>
// Prints what is missing, one line each; exits 1 when anything is.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "catalogue_fixtures.h"
#include "customer_fixtures.h"
#include "email_fixtures.h"
#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "login_fixtures.h"
#include "order_fixtures.h"
#include "shipping_fixtures.h"
#include "test_database.h"

namespace {

namespace fs = std::filesystem;
using orv::test::TestDatabase;

// The folders of what OrvAdmServerService links (the module, the carriers and
// the production floor are not the service's).
const char* const kServiceFolders[] = {"server",       "integration/stores", "integration/sync", "domain/customers",
                                       "domain/orders", "foundation",        "tables"};

// The test databases the tests of those parts are made from.
std::vector<std::pair<std::string, std::string>> ReferenceScripts() {
  using namespace orv::test;
  namespace ddl = orv::test::ddl;
  return {
      {"customers", CustomerFixtureScript()},
      {"catalogue", CatalogueFixtureScript()},
      {"quotes and orders", OrderFixtureScript()},
      {"shipping", ShippingFixtureScript()},
      {"login", LoginFixtureScript()},
      {"e-mail jobs", EmailJobsSchema()},
      {"store integration", StoreQuotesFixtureScript() + ddl::Script({ddl::kIntegracaoZonas})},
      {"messages", ddl::Script({ddl::kMessages, ddl::kMessagesTranslation, ddl::kUsers})},
  };
}

struct Schema {
  std::map<std::string, std::set<std::string>> relations;  // with their columns
  std::map<std::string, std::set<std::string>> outputs;    // procedures with their outputs
  std::map<std::string, int> inputs;                       // procedures with their input count
  std::set<std::string> generators;
};

void Rows(orv::fb::Connection& connection, const std::string& sql,
          const std::function<void(const orv::fb::Row&)>& each) {
  auto transaction = connection.begin(orv::fb::Access::ReadOnly);
  orv::fb::Statement statement(*transaction, sql);
  auto rows = statement.open();
  while (rows->next()) each(*rows);
}

Schema Read(orv::fb::Connection& c) {
  Schema s;
  Rows(c,
       "select trim(F.RDB$RELATION_NAME), trim(F.RDB$FIELD_NAME) from RDB$RELATION_FIELDS F "
       "join RDB$RELATIONS R on R.RDB$RELATION_NAME = F.RDB$RELATION_NAME where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0",
       [&](const orv::fb::Row& r) { s.relations[r.getString(0)].insert(r.getString(1)); });
  Rows(c, "select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
       [&](const orv::fb::Row& r) {
         s.outputs[r.getString(0)];
         s.inputs[r.getString(0)];
       });
  Rows(c,
       "select trim(RDB$PROCEDURE_NAME), trim(RDB$PARAMETER_NAME), RDB$PARAMETER_TYPE from RDB$PROCEDURE_PARAMETERS "
       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
       [&](const orv::fb::Row& r) {
         if (r.getInt32(2) == 0) ++s.inputs[r.getString(0)];
         else s.outputs[r.getString(0)].insert(r.getString(1));
       });
  Rows(c, "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
       [&](const orv::fb::Row& r) { s.generators.insert(r.getString(0)); });
  return s;
}

// Calls each with the text of every source file of the service.
void EachSource(const fs::path& source, const std::function<void(const std::string&)>& each) {
  for (const char* folder : kServiceFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      each(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
  }
}

// Every upper-case word of the service's source files.
std::set<std::string> NamedBy(const fs::path& source) {
  static const std::regex word("[A-Z][A-Z0-9_$]+");
  std::set<std::string> names;
  EachSource(source, [&](const std::string& text) {
    for (std::sregex_iterator i(text.begin(), text.end(), word), end; i != end; ++i) names.insert(i->str());
  });
  return names;
}

// The tables the service's own statements write: the upper-case name after
// "insert into" (so "update or insert into" too), "update", "delete from" or
// "merge into" (a test schema may lack one the tests never reach).
std::set<std::string> WrittenBy(const fs::path& source) {
  static const std::regex statement(
      R"(\b(?:insert\s+into|update|delete\s+from|merge\s+into)\s+([A-Za-z][A-Za-z0-9_$]+)\b)", std::regex::icase);
  std::set<std::string> tables;
  EachSource(source, [&](const std::string& text) {
    for (std::sregex_iterator i(text.begin(), text.end(), statement), end; i != end; ++i) {
      const std::string name = (*i)[1].str();
      if (name.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos && name.size() > 2) tables.insert(name);
    }
  });
  return tables;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orv_demo_check <demo.fdb> <source folder>\n";
    return 2;
  }
  try {
    const std::set<std::string> named = NamedBy(argv[2]);
    orv::fb::ConnectionParams params;
    params.database = argv[1];
    params.password = "masterkey";
    orv::fb::Connection demoConnection(params);
    const Schema demo = Read(demoConnection);
    demoConnection.close();

    std::set<std::string> missing;
    for (const auto& table : WrittenBy(argv[2]))
      if (!demo.relations.count(table)) missing.insert(table + " (written by the service)");
    for (const auto& [what, script] : ReferenceScripts()) {
      TestDatabase db(script);
      auto connection = db.connect();
      const Schema reference = Read(*connection);
      connection->close();
      for (const auto& [relation, columns] : reference.relations) {
        if (!named.count(relation)) continue;
        const auto found = demo.relations.find(relation);
        if (found == demo.relations.end()) {
          missing.insert(relation + " (" + what + ")");
          continue;
        }
        for (const auto& column : columns)
          if (named.count(column) && !found->second.count(column))
            missing.insert(relation + "." + column + " (" + what + ")");
      }
      for (const auto& [procedure, outputs] : reference.outputs) {
        if (!named.count(procedure)) continue;
        const auto found = demo.outputs.find(procedure);
        if (found == demo.outputs.end()) {
          missing.insert("procedure " + procedure + " (" + what + ")");
          continue;
        }
        if (demo.inputs.at(procedure) != reference.inputs.at(procedure))
          missing.insert("procedure " + procedure + " with " + std::to_string(reference.inputs.at(procedure)) +
                         " inputs (" + what + ")");
        for (const auto& output : outputs)
          if (named.count(output) && !found->second.count(output))
            missing.insert("procedure " + procedure + " output " + output + " (" + what + ")");
      }
      for (const auto& generator : reference.generators)
        if (named.count(generator) && !demo.generators.count(generator))
          missing.insert("generator " + generator + " (" + what + ")");
    }
    for (const auto& line : missing) std::cout << "missing in the demo: " << line << "\n";
    return missing.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "orv_demo_check: " << e.what() << "\n";
    return 1;
  }
}
