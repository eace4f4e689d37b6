#pragma once
// The JSON interface of the service for web shops and apps: customers,
// collections, payment terms, charge types, branches, price tables, products
// with their prices, sizes, characteristics and details, and the quotes of a
// salesman, each read answered as one JSON document; customers and orders
// written from a JSON body. Bound with life cycle "Invocation": a fresh
// instance per call.
//
// Reached like any other class of the server, so only by a session that
// authenticated and logged in. Inside, the configured JSON user ([HttpJson]
// "IdUsuario") stands for the caller: the reads act for that user (its
// branches, payment terms, price tables and salesman), never for whoever
// logged the session in.
//
// Every operation answers a JSON text, which is also the raw body of the REST
// reply. A read turns its rows into {"<array>":[{...},...]} through a key map
// (JSON key to column). A refusal is the envelope {"erros":[{"erro":code,
// "texto":text}]} with the texts of DICIONARIO_ERROS (a fixed text of ours
// for a code the dictionary lacks, so a refusal always names its code);
// "E0000" carries a database or program message instead. A database failure inside a read is
// not caught: the call fails.
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "json_value.h"
#include "remote_class.h"
#include "remote_value.h"
#include "srv_dba_base.h"

namespace orv {

// One JSON key of a key map: the column's position in its reader, the key and
// the column.
struct TJsonField {
  std::int32_t Id = 0;
  std::string_view JsonName;
  std::string_view FieldName;
};

// A key map: the key the rows are answered under and the keys of a row, in
// output order.
struct TJsonKeyMap {
  std::string_view arrayName;
  std::span<const TJsonField> fields;
};

// The error codes of the envelope.
inline constexpr std::string_view kErroMensagem = "E0000";         // a message passed on
inline constexpr std::string_view kErroChave = "E0001";            // the key is missing
inline constexpr std::string_view kErroSemRegistros = "E0002";     // no rows, no price tables
inline constexpr std::string_view kErroCpfCnpj = "E0003";          // an invalid CPF/CNPJ
inline constexpr std::string_view kErroDocumento = "E0004";        // the body's document is not the key's
inline constexpr std::string_view kErroClienteNaoExiste = "E0005"; // no customer has the document
inline constexpr std::string_view kErroPedido = "E0006";           // an order failed unexpectedly
inline constexpr std::string_view kErroSemVendedor = "E0007";      // the JSON user has no salesman

inline constexpr std::string_view kMsgClienteStatus = "Cliente %s com sucesso!";
inline constexpr std::string_view kMsgPedidoAdicionado = "Pedido adicionado com sucesso!";

// The error dictionary: the rows of DICIONARIO_ERROS for the codes (all of
// them for none), by code, as (code, text) trimmed.
std::vector<std::pair<std::string, std::string>> GetErros(const std::vector<std::string>& codes);

class TJsonECommerce : public TOrvSrvDbaBaseJson {
 public:
  // The JSON user read from the process's configuration.
  TJsonECommerce();
  explicit TJsonECommerce(std::int32_t jsonUser) : FUsuarioJson(jsonUser) {}

  // The class with the JSON user its instances act for.
  static remote::ClassInfo RemoteClass(std::int32_t jsonUser);

  std::string Clientes(const std::string& Key);
  std::string Colecoes(std::int32_t Key);
  std::string CondPgtos(std::int32_t Key);
  std::string TiposCobranca(const std::string& Key);
  std::string Filiais(std::int32_t Key);
  std::string Tabelas(std::int32_t Key);
  std::string Produtos(const std::string& Key);
  std::string ProdutosTabelas(const std::string& Key, std::int32_t Tab);
  std::string ProdutosTamanhos(const std::string& Key);
  std::string ProdutosCaracteristicas(const std::string& Key);
  std::string Detalhes(std::int32_t Key);
  std::string DetalhesItens(std::int32_t Key);
  std::string DetalhesProdutos(const std::string& Key, std::int32_t ADetalhe);
  std::string DetalhesProdutosMedidas(const std::string& Key, std::int32_t ADetalhe);
  std::string Pedidos(std::int32_t Key);
  // A new customer, or the columns the body carries of the one with the
  // document (Key: a CPF or CNPJ in any punctuation).
  std::string UpdateClientes(const std::string& Key, const boost::json::object& Data);
  // A quote of the customer with the document Key, for the JSON user: its
  // salesman's (another only when the user may see other salesmen's data), on
  // its branches, price tables, payment terms and charge types (order_scope.h).
  std::string UpdatePedidos(const std::string& Key, const boost::json::object& Data);
  // The customer key map itself (a diagnostic).
  boost::json::object GetTestes();

  // One column value as JSON text, by the cell's kind (see the source).
  static std::string ValorJson(const remote::Cell& value, std::string_view key);
  // Rows through a key map: {"<array>":[...]}, or the "E0002" envelope for no rows.
  static std::string GerarJsonArray(const remote::Table& rows, const TJsonKeyMap& map, bool ByPosition);
  static std::string GerarJsonArray(const remote::TableStream& rows, const TJsonKeyMap& map, bool ByPosition) {
    return GerarJsonArray(remote::ReadWhole(rows), map, ByPosition);
  }
  // The envelope of a code ("E0000": the message).
  static std::string GerarErro(std::string_view code, std::string_view message = {});

  // Keys of the bodies: as text upper-cased (empty when absent), as a whole
  // number, as an amount (a JSON number as it is; a text with the decimal
  // comma, dots dropped) and as a date (the first eight digits, yyyymmdd; 0
  // when they make none).
  static std::string GetTexto(const boost::json::object& obj, std::string_view key);
  static std::int32_t GetInteger(const boost::json::object& obj, std::string_view key);
  static double GetDouble(const boost::json::object& obj, std::string_view key);
  static TDateTime GetData(const boost::json::object& obj, std::string_view key);

 private:
  std::string Answer(std::string text);
  std::int32_t GetUsuarioJson() const { return FUsuarioJson; }
  // The JSON user's price-table list (blank when he has none; no value
  // without a user or its row) and salesman (-1 without a user or its row).
  std::optional<std::string> GetTabelasUsuario();
  std::int32_t GetVendedorUsuario();
  std::string DoUpdateClientes(const std::string& Key, const boost::json::object& Data);
  std::string DoUpdatePedidos(const std::string& Key, const boost::json::object& Data);

  std::int32_t FUsuarioJson = 0;
};

}  // namespace orv
