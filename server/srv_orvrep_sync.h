#pragma once
// The sales representatives' app's synchronisation reads of customers,
// catalogue and stock, each a class of its own bound per session: a filter a
// call sets holds for the session's next calls until changed or reset
// (Default). Statements read the app's views (VWS_ORVREP_*) and procedures.
// A date argument counts when it is above 0.
//
// Incremental reads (a date given) select the rows changed since it by the
// rule of changed_since.h (late commits, the database's clock, what the
// session's user and device were served of the list with its arguments). "Today" is the database's. A read
// narrowed to one product or document is a look-up: it leaves the record of
// what was served as it is.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "changed_since.h"
#include "remote_class.h"
#include "srv_orvrep_base.h"

namespace orv {

// A class with incremental reads.
class TOrvSrvDbaOrvRepSync : public TOrvSrvDbaOrvRepBase {
 protected:
  // Where a read of the list AList (none: a look-up) asked for AArguments
  // (the tables, the branch) selects the changes from, for the date the app
  // gave (see above), as served to the session's device (the digest of the
  // key it brought); its full read (a date of 0 or less) is recorded as
  // served too.
  TChangedSince ChangedSince(TDateTime ADataUpdate, std::optional<std::string_view> AList,
                             std::string_view AArguments = {});
  // The literal of its stamp.
  static std::string StampLiteral(const TChangedSince& ASince);
};

class TOrvSrvDbaOrvAdmClientes : public TOrvSrvDbaOrvRepSync {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;

  // A user who may not see other salesmen's customers sees those of the
  // salesman the session logged in as, whatever ACodigoVendedor says. For
  // such a user an incremental read also brings the customers linked to the
  // salesman in CLIENTES_VENDEDOR_FILIAL (a link stamps nothing) since the
  // date, as the salesman's reads first found them (ORV_VENDEDOR_CLIENTES;
  // without it or its grants, every linked one, said once). It never names one that left the
  // salesman or the register: the app drops those by a full read (date 0).
  remote::TableStream GetClientes(remote::DateTime ADataUpdate, std::int32_t ACodigoVendedor);
  remote::TableStream GetClientesCpfCnpj(const std::string& ACpfCnpj);
  // The highest code of a customer the user may see with the document; 0
  // for none or a blank one.
  std::int32_t GetClienteCpfCnpj(const std::string& CpfCnpj);
  // The same over every customer, for the service's own intakes, which find
  // the one they write for before they create one.
  std::int32_t FindClienteCpfCnpj(const std::string& CpfCnpj);
  // A document in the form GetClienteCpfCnpj compares, for a new customer's
  // CPF column: the formatted CPF or CNPJ; a text without digits as given.
  static std::string DocumentoCliente(const std::string& ACpfCnpj);
  // Records the app's number of an ERP customer, within the user's customers;
  // throws when no such customer is the user's to change.
  void SetUpdate(std::int64_t ClienteOrigem, std::int64_t ClienteOrvRep);

 private:
  std::int32_t ClienteCpfCnpj(const std::string& CpfCnpj, bool AScoped);
  // The condition on the customers linked to the salesman from the literal
  // ASince on, with the links found now noted first.
  std::string LinkedSince(std::int32_t AVendedor, const std::string& ASince);

  std::string FFtrCnpjCpf;
};

class TOrvSrvDbaOrvAdmClientesEnderecos : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  remote::TableStream GetClientesEnderecos(std::int32_t CodigoCliente);
};

class TOrvSrvDbaOrvAdmTelefones : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  // Tipo is not used: the phones of customer Codigo.
  remote::TableStream GetTelefones(std::int32_t Tipo, std::int32_t Codigo);
};

class TOrvSrvDbaOrvAdmColecoes : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCodigoColecao(std::int32_t Value) { FCodigoColecao = Value; }
  remote::TableStream GetColecoes();

 private:
  std::int32_t FCodigoColecao = 0;
};

class TOrvSrvDbaOrvAdmProdutos : public TOrvSrvDbaOrvRepSync {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCodigoProduto(const std::string& Value);
  void SetSincronizar(bool Value) { FSincronizar = Value; }
  bool Sincronizar() const { return FSincronizar; }

  remote::TableStream GetProdutos(remote::DateTime DataUpdate);
  remote::TableStream GetProdutosImagens(remote::DateTime DataUpdate);
  remote::TableStream GetProduto(const std::string& ACodigoProduto);
  remote::TableStream GetProdutoGrade(const std::string& ACodigoProduto);
  remote::TableStream GetTamanhosAll();
  remote::TableStream GetTamanhos(std::int32_t ACodigoGrade);
  remote::TableStream GetImagens(const std::string& ACodigoProduto);
  remote::TableStream GetProdutosInativos();
  remote::TableStream GetCategoriasTemp(const std::string& ACodigoProduto, remote::DateTime AUpdateDate, bool AStatus);
  remote::TableStream GetAvisos();
  void SetUpdateCategoriaTemp();
  void SetDeleteCategoriaTemp();

 private:
  std::string BuildProdutosFilter(TDateTime DataUpdate, std::string_view AList);

  std::string FCodigoProduto;
  bool FSincronizar = false;
};

class TOrvSrvDbaOrvAdmProdutosGrades : public TOrvSrvDbaOrvRepSync {
 public:
  static const remote::ClassInfo& RemoteClass();
  // Not reset by Default: the filter lives until changed.
  void SetCodigoProduto(const std::string& ACodigoProduto);
  remote::TableStream GetProdutoGrades(remote::DateTime DataUpdate);
  remote::TableStream GetProdutoGradesAcresc(const std::string& ACodigoProduto);

 private:
  std::string FCodigoProduto;
};

class TOrvSrvDbaOrvAdmProdutosTabelas : public TOrvSrvDbaOrvRepSync {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCodigoProduto(const std::string& ACodigoProduto);
  void SetCodigoTabela(std::int32_t ACodigoTabela) { FCodigoTabela = ACodigoTabela; }
  // Tabelas: a comma list of table numbers (refused otherwise); the product
  // and table filters are reset after the read.
  remote::TableStream GetProdutosTabelas(const std::string& Tabelas, remote::DateTime DataUpdate);
  remote::TableStream GetProdutosTabelasCds(const std::string& Tabelas, remote::DateTime DataUpdate);

 private:
  std::string FCodigoProduto;
  std::int32_t FCodigoTabela = 0;
};

class TOrvSrvDbaOrvAdmTabelas : public TOrvSrvDbaOrvRepBase {
 public:
  static const remote::ClassInfo& RemoteClass();
  void SetCodigoTabela(std::int32_t Value) { FCodigoTabela = Value; }
  remote::TableStream GetTabelas(const std::string& Tabelas);

 private:
  std::int32_t FCodigoTabela = 0;
};

class TOrvSrvDbaOrvAdmProdutosEstoques : public TOrvSrvDbaOrvRepSync {
 public:
  static const remote::ClassInfo& RemoteClass();
  void Default() override;
  void SetCodigoProduto(const std::string& ACodigoProduto);
  // Kept only: the statements restrict by the session's user.
  void SetCodigoUsuario(std::int32_t ACodigoUsuario) { FCodigoUsuario = ACodigoUsuario; }
  void SetCodigoFilial(std::int32_t ACodigoFilial) { FCodigoFilial = ACodigoFilial; }
  remote::TableStream GetProdutoEstoques(remote::DateTime DataUpdate);
  remote::TableStream GetProdutoEstoquesCds(remote::DateTime DataUpdate);
  remote::TableStream GetProdutoEstoquesMGT(remote::DateTime DataUpdate);

 private:
  std::string StockStatement(TDateTime DataUpdate, bool net);

  std::string FCodigoProduto;
  std::int32_t FCodigoUsuario = 0;
  std::int32_t FCodigoFilial = 0;
};

}  // namespace orv
