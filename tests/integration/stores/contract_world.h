#pragma once
// What the two contract suites (platform_contract.h for orders coming in,
// catalogue_contract.h for the catalogue going out) set up alike: the
// platform's settings rows, the records and lookups the service installs,
// one pass of the integration and the log rows it left.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_database.h"

namespace orv {
class TDmdIntegrationOrvAdm;
}

namespace orv::test {
class DomainTestEnv;
}

namespace orv::test::contractworld {

// A text as an SQL literal.
std::string SqlText(const std::string& AText);

// One MAGENTO_LOGS row.
struct LogRow {
  std::string tipo, codigo, integracao, mensagem;
  int status = 0;
  std::string Text() const { return tipo + " | " + codigo + " | " + integracao + " | " + mensagem; }
  bool Names(const std::string& AWhat) const { return Text().find(AWhat) != std::string::npos; }
};
// Every row of the database, in the order written; listed one a line.
std::vector<LogRow> LogRows(const TestDatabase& ADb);
std::string Listed(const std::vector<LogRow>& ARows);

// The platform's INTEGRACAO_ENVIROMENT row (ADescription) and its
// INTEGRACAO_REST row, FILIAL 1: ADefaults, then the adapter's AColumns over
// them ("COLUMN" -> SQL literal).
std::string SettingsRows(std::int16_t AEnvironment, const std::string& AEnviromClass, const std::string& ADescription,
                         std::map<std::string, std::string> ADefaults,
                         const std::map<std::string, std::string>& AColumns);

// The integration records and lookups on the database, installed for the
// life of the object (the background rows drained before they go).
class InstalledRecords {
 public:
  InstalledRecords();
  ~InstalledRecords();
  InstalledRecords(const InstalledRecords&) = delete;
  InstalledRecords& operator=(const InstalledRecords&) = delete;
};

// One tick of the pass, its rows written.
void RunPass(TDmdIntegrationOrvAdm& APass);

// A scenario's world, made at its first use: a scenario the client skips
// makes none.
template <class World>
class LazyWorld {
 public:
  explicit LazyWorld(std::function<std::unique_ptr<World>()> AMake) : make_(std::move(AMake)) {}
  World& operator*() {
    if (!world_) world_ = make_();
    return *world_;
  }
  World* operator->() { return &**this; }
  LazyWorld& operator=(std::unique_ptr<World> AWorld) {
    world_ = std::move(AWorld);
    return *this;
  }
  void reset() { world_.reset(); }

 private:
  std::function<std::unique_ptr<World>()> make_;
  std::unique_ptr<World> world_;
};

// From now on the service of AEnv connects as a database user of its own, as
// a site with a user per program runs it: neither SYSDBA nor the database's
// owner, with the grants the README gives it. The user's name.
std::string ConnectAsOrdinaryUser(DomainTestEnv& AEnv);
// Drops that user; a failure is the test's.
void DropOrdinaryUser(const DomainTestEnv& AEnv, const std::string& AUser);

// A scenario's world made again on the Firebird server, the service
// connected as a database user of its own (World::ConnectAsOrdinaryUser):
// the user's name; none without a server (the embedded engine has no users).
template <class TPlatform, class TAdapter, class TWorld>
std::optional<std::string> OnServerAsOrdinaryUser(const TPlatform& APlatform, std::unique_ptr<TAdapter>& AAdapter,
                                                  LazyWorld<TWorld>& AWorld) {
  const auto server = serverParams();
  if (!server) return std::nullopt;
  AWorld.reset();
  AAdapter = APlatform.make();
  AWorld = std::make_unique<TWorld>(*AAdapter, &*server);
  return AWorld->ConnectAsOrdinaryUser();
}

}  // namespace orv::test::contractworld
