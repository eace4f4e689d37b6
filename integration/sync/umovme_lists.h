#pragma once
// The ERP's side of the uMov.me exchange, read-only: the customers and
// products to export with the sales and receivables texts shown on each
// service local, the configured environments (one per sales representative)
// and the lists a user's agent carries (charge types, payment terms,
// branches, price tables). "[char13]" in the texts marks a line break.
//
// Rows come back as a TuMovMeDataSet read whole, so no statement stays open.
// The customer reader raises on a database error; the product and
// environment readers give no rows and keep the database's message.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "srv_dba_base.h"

namespace orv {

struct TuMovMeCell {
  std::string Text;   // numbers and dates written out
  double Number = 0;  // numbers; dates as TDateTime
  bool Null = true;
};

// One row by column name (upper case).
class TuMovMeRow {
 public:
  void Set(std::string name, TuMovMeCell cell) { cells_[std::move(name)] = std::move(cell); }
  // Missing columns read as null.
  const TuMovMeCell& Cell(std::string_view name) const;
  std::string Str(std::string_view name) const { return Cell(name).Text; }
  double Float(std::string_view name) const { return Cell(name).Number; }
  std::int64_t Int(std::string_view name) const { return static_cast<std::int64_t>(Cell(name).Number); }
  bool IsNull(std::string_view name) const { return Cell(name).Null; }

 private:
  std::map<std::string, TuMovMeCell, std::less<>> cells_;
};
using TuMovMeDataSet = std::vector<TuMovMeRow>;

// Base of the readers: one statement read whole in a transaction of its own.
class TuMovMeDbaReader : public TOrvSrvDbaBaseData {
 public:
  const std::string& GetSql() const { return FSql; }

 protected:
  // `raise`: a database error throws; otherwise no rows, the message kept.
  TuMovMeDataSet Read(const std::string& sql, bool raise);
  bool Execute(const std::string& sql);
};

// Statement lines joined with line breaks.
std::string UmovSqlLines(const std::vector<std::string>& lines);
// 'mm/dd/yyyy 00:00:00', 'mm/dd/yyyy 23:59:59'.
std::string UmovSqlDayStart(TDateTime d);
std::string UmovSqlDayEnd(TDateTime d);

class TUMovMedbaListaClientes : public TuMovMeDbaReader {
 public:
  void Default() override;
  void SetCodigoVendedor(std::int32_t v) { FCodigoVendedor = v; }
  void SetCodigoUsuario(std::int32_t v) { FCodigoUsuario = v; }
  void SetImportAll(bool v) { FImportAll = v; }

  TuMovMeDataSet GetListCds();
  TuMovMeDataSet GetReceberPendentes(std::int32_t ACodigoCliente);
  std::string GetReceberPendentesXml(std::int32_t ACodigoCliente);
  TuMovMeDataSet GetReceberPeriodo(std::int32_t ACodigoCliente);
  TuMovMeDataSet GetReceberResumoMensal(std::int32_t ACodigoCliente);
  TuMovMeDataSet GetVendasRdx(std::int32_t ACodigoCliente);
  TuMovMeDataSet GetVendas(std::int32_t ACodigoCliente) { return GetVendasRdx(ACodigoCliente); }
  std::string GetVendasXml(std::int32_t ACodigoCliente);

  std::string BuildListSql();

 private:
  std::int32_t FCodigoVendedor = 0;
  std::int32_t FCodigoUsuario = 0;
  bool FImportAll = false;
};

class TUMovMedbaListaProdutos : public TuMovMeDbaReader {
 public:
  void SetImportAll(bool v) { FImportAll = v; }
  TuMovMeDataSet GetListCds();
  TuMovMeDataSet GetUltPedVlr(const std::string& ACodigoProduto);
  std::string BuildListSql();

 private:
  bool FImportAll = false;
};

class TuMovMeDbaListaAmbientes : public TuMovMeDbaReader {
 public:
  void Default() override;
  void SetUmovmeAmbientes(std::int32_t v) { FUmovmeAmbientes = v; }
  TuMovMeDataSet GetListCds();
  void SetAtividadesAmbiente(std::int32_t AAmbiente, std::vector<std::string>& AList);
  void SetDataUpdateAmbiente();
  std::string BuildListSql();

 private:
  std::int32_t FUmovmeAmbientes = 0;
};

// The lists a user's agent carries as custom fields, each as {code, text}.
class TuMovMeDbaUsuarioListas : public TuMovMeDbaReader {
 public:
  TuMovMeDataSet GetTiposCobrancas(std::int32_t user);
  TuMovMeDataSet GetCondPgtos(std::int32_t user);
  TuMovMeDataSet GetFiliais(std::int32_t user);
  // `tables`: a comma list of whole numbers (anything else is dropped).
  TuMovMeDataSet GetTabelas(const std::string& tables);
  // A customer's phones (ORIGEM 1 a phone, 3 a cell phone; DDD, TELEFONE).
  TuMovMeDataSet GetTelefones(std::int32_t customer);
};

}  // namespace orv
