#pragma once
// The ERP's history reader for one uMov.me environment of one user: keeps the
// agent's custom fields current, turns each executed order activity into a
// quote through the service's quote intake, and afterwards exports the
// changed customers (service locals with a schedule each) and products
// (items with their price, size, stock and discount fields).
//
// An order history leaves the platform's listing only when the intake made
// its quote, or, for a history imported before and listed again, took or
// told its change (RelistedQuote); histories of other activities carry no
// ERP data and are always acknowledged.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orvane_pv.h"
#include "umovme_history.h"
#include "umovme_lists.h"
#include "umovme_resources.h"

namespace orv {

// What the exchange asks of the service's classes (this component cannot see
// them): the quote intake, and a product's lists as the sales reps' app reads
// them. Installed by the service.
class IUmovMeErp {
 public:
  virtual ~IUmovMeErp() = default;
  // The customer of that formatted CPF or CNPJ; 0 or less when none.
  virtual std::int32_t CustomerByCpfCnpj(const std::string& cpfCnpj) = 0;
  // The new customer's code; -1 when the database refused it.
  virtual std::int32_t NewCustomer(const TOrvanePV& record) = 0;
  // The new quote's number; 0 when refused, the reason in `message` and in
  // `definitive` whether the order's own data refused it (sent again as it
  // stands it would be refused again). The quote carries the visit's history
  // row (UMOVME_ACTIVITYHISTORY), the mark IsActivityHistoryImported reads.
  virtual std::int32_t NewQuote(const TOrvanePV& record, bool isOrcamento, std::int32_t customer, bool sendEmail,
                                std::string& message, bool& definitive) = 0;
  // A visit imported before and listed again, written over its quote by the
  // quote's record as a store's order is: unchanged, nothing is written; its
  // items where the quote still holds what the visit wrote, in one
  // transaction with the record; what the quote did not take in `message`
  // (empty: nothing to tell), told once. False when it could not be done,
  // the reason in `message` and `definitive` as for NewQuote.
  virtual bool RelistedQuote(const TOrvanePV& record, std::string& message, bool& definitive) = 0;
  // The product's prices per table (TABELA, VALOR), its sizes (GRADE,
  // TAMANHO) and its stock per branch for the user (CODIGO_FILIAL, SALDO_ESTOQUE).
  virtual TuMovMeDataSet ProductPrices(const std::string& product) = 0;
  virtual TuMovMeDataSet ProductSizes(const std::string& product) = 0;
  virtual TuMovMeDataSet ProductStock(const std::string& product, std::int32_t user) = 0;
};

struct TAtualizaUsuarios {
  bool ResumoVendas = false;
  bool Competencia = false;
};
struct TAtualizaProdutos {
  bool UltimoPrecoCliente = false;
};
struct TLocalDados {
  std::string LocType, LocClass, Loc3D;
};

class TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo : public TuMovMeHttpGetActivityHistoryHierarchical {
 public:
  explicit TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo(IUmovMeErp& erp);
  std::string GetXml() override { return {}; }

  void SetSalvarOrcamento(bool v) { FSalvarOrcamento = v; }
  bool IsSalvarOrcamento() const { return FSalvarOrcamento; }
  void SetCodigoAmbiente(std::int32_t v);
  void SetCodigoUsuario(std::int32_t v) { FCodigoUsuario = v; }
  void SetCodigoVendedor(std::int32_t v) { FCodigoVendedor = v; }
  void SetUsuarioTabelas(std::string_view v);
  std::int32_t GetTabelaPadrao() const { return FTabelaPadrao; }
  void SetPercDescMaximo(double v) { FPercDescMaximo = v; }
  void SetEnviarEmailPedido(bool v) { FEnviarEmailPedido = v; }
  void SetAtualizarContasReceber(bool v) { FAtualizarContasReceber = v; }
  void SetAtualizaUsuarios(TAtualizaUsuarios v) { FAtualizaUsuarios = v; }
  void SetAtualizaProdutos(TAtualizaProdutos v) { FAtualizaProdutos = v; }
  // The histories whose order was refused by its own data, or whose detail
  // could not be read, in this run (each with its environment): each logged
  // once and not read again. The set outlives the object, so the caller keeps it.
  void SetSetAside(std::set<std::string>* ids) { FSetAside = ids; }

  // Posts a list custom field of an entity; the reply's resource id (empty
  // when the post failed).
  std::string PostCustomField(TuMovMeEntity entity, const TListCFV& values, std::string_view alternativeIdentifier,
                              std::string_view entityId);
  // The order record of a history, whatever its type.
  void BuildOrvanePV(const TActivityHistory& history, TOrvanePV& record) const;

 protected:
  bool IsActivityHistoryImported(const std::string& id);
  bool IsActivityHistorySetAside(const std::string& id) override {
    return FSetAside && FSetAside->contains(SetAsideKey(id));
  }
  void SetActivityHistoryAside(const std::string& id) override {
    if (FSetAside) FSetAside->insert(SetAsideKey(id));
  }
  bool ProcessActivityHistory(const TActivityHistory& history) override;
  void BeforeActivityHistories() override { ExportAgentCustomFields(); }
  void AfterActivityHistories() override;

 private:
  // Environments are accounts of their own that may number histories alike.
  std::string SetAsideKey(const std::string& id) const { return std::to_string(FCodigoAmbiente) + "\n" + id; }
  void ExportAgentCustomFields();
  bool IsUsuarioAlterado();
  void UpdateUmovmeUsuario();
  bool PlaceOrder(const TOrvanePV& record, bool newCustomer);
  bool PlaceRelistedOrder(const TOrvanePV& record);

  // Export of customers and products (run after the histories).
  void ExportCustomers();
  void ExportProducts();
  void Register();
  void EnsureSpecialServiceLocal(std::int32_t code, const std::string& alternativeIdentifier,
                                 const std::string& activity, const std::string& description, const TLocalDados& rec);
  std::string ClassificationXml(std::string_view code) const;
  std::string TypeXml(std::string_view kind) const;
  std::string Dimension3Xml(std::string_view origin) const;
  static std::string SituationText(std::string_view code);
  std::string ScheduleAlternativeIdentifier(std::int32_t customer) const;
  // A new schedule of the agent at the service local, in the field, made today.
  void InFieldSchedule(TuMovMeUmvSchedule& schedule, TuMovMeActivitiesOrigin origin, const std::string& alt,
                       std::int64_t serviceLocal) const;
  void ExportCustomer(const TuMovMeRow& row);
  void ExportProduct(const TuMovMeRow& row, const TFieldBase& group, const TFieldBase& categoryPA,
                     const TFieldBase& categoryRV);

  IUmovMeErp& FIntake;
  std::set<std::string>* FSetAside = nullptr;
  bool FSalvarOrcamento = false;
  std::int32_t FCodigoAmbiente = 0;
  std::int32_t FCodigoUsuario = 0;
  std::int32_t FCodigoVendedor = 0;
  std::string FUsuarioTabelas;
  double FPercDescMaximo = 0;
  std::int32_t FTabelaPadrao = 1;
  bool FEnviarEmailPedido = false;
  bool FAtualizarContasReceber = false;
  TAtualizaUsuarios FAtualizaUsuarios;
  TAtualizaProdutos FAtualizaProdutos;
  bool FExecutarUmaVez = false;
  std::vector<std::string> FListServLocClass, FListServLocType, FListServLoc3D;
};

}  // namespace orv
