#include "srv_xml_orcamentos.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "cmm_funcoes.h"
#include "cmm_orvadm_config.h"
#include "customer_document_rule.h"
#include "dao_adm_customers.h"
#include "dao_adm_items.h"
#include "date_time.h"
#include "dml_destinatario_web.h"
#include "fb_connection.h"
#include "generator_draw.h"
#include "outgoing_xml.h"
#include "format_settings.h"
#include "held_row_share.h"
#include "incoming_xml.h"
#include "lock_conflict.h"
#include "order_claims.h"
#include "order_scope.h"
#include "orv_connection.h"
#include "remote_session.h"
#include "remote_value.h"
#include "safe_text.h"
#include "spare_numbers.h"
#include "srv_dba_database_default.h"
#include "srv_orvrep_sync.h"
#include "tables/orders/orc_corp.h"
#include "tables/orders/orcamento.h"
#include "tables/sales/clientes.h"
#include "tables/sales/endereco_entrega.h"
#include "text_utils.h"
#include "warning_log.h"

namespace orv {
namespace {

using pugi::xml_node;
using Cmm = TOrvLibCmmFuncoes;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr std::string_view kMsgXmlGrande = "Documento XML maior que o limite de 8 MiB";
constexpr std::string_view kMsgXmlDtd = "Documento XML recusado: DOCTYPE e entidades não são aceitos";

// Web address kinds of DESTINATARIO_WEB.
constexpr std::int16_t kWebFacebook = 4, kWebInstagram = 5, kWebTwitter = 6;

// ---------------------------------------------------------------- the document

// The app writes its texts with raw ampersands: each one is taken as the
// character (an entity reference is read as the text it spells), and the
// unit separators it leaves go.
std::string CleanXml(std::string_view xml) {
  const std::string_view text = Trim(xml);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c != '\x1F') out += c;
  }
  return out;
}

// Only the elements are read: no DTD is ever looked at, so no entity can
// expand or reach a file; a document that brings one is refused outright,
// as the parser would read it (after the characters the cleaning drops).
void LoadDocument(pugi::xml_document& doc, std::string_view xml) {
  if (xml.size() > kMaxXmlBytes) throw remote::ArgumentError(std::string(kMsgXmlGrande));
  std::string text;
  try {
    text = Utf8XmlText(xml);
  } catch (const std::invalid_argument& e) {
    throw remote::ArgumentError(e.what());
  }
  const std::string clean = CleanXml(text);
  if (ContainsText(clean, "<!DOCTYPE") || ContainsText(clean, "<!ENTITY")) {
    throw remote::ArgumentError(std::string(kMsgXmlDtd));
  }
  const auto result = doc.load_buffer(clean.data(), clean.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    throw remote::ArgumentError("Documento XML inválido: " + std::string(result.description()) + " (posição " +
                                std::to_string(result.offset) + ")");
  }
}

// A missing element reads as the empty text; a whole number, decimal or date
// that does not parse as 0.
std::string Text(xml_node parent, const char* name) { return parent.child(name).child_value(); }
std::string Trimmed(xml_node parent, const char* name) { return std::string(Trim(Text(parent, name))); }
std::int32_t WholeNumber(xml_node parent, const char* name) { return Cmm::ToInteger(Text(parent, name)); }
// Points are thousands separators, the comma the decimal one.
double Decimal(xml_node parent, const char* name) { return Cmm::ToDouble(Text(parent, name)); }
TDateTime DateOf(xml_node parent, const char* name) {
  return Cmm::ToDate(ReplaceAll(Text(parent, name), "-", "/"));
}

std::string SizeElement(int position) {
  char name[8];
  std::snprintf(name, sizeof name, "gd%02d", position);
  return name;
}

std::string SizeColumn(int position) { return AsciiUpperCase(SizeElement(position)); }

struct OrderHeader {
  explicit OrderHeader(xml_node p)
      : lancamento(Text(p, "lancamento")),
        vendedor(WholeNumber(p, "codigovendedor")),
        nomeVendedor(Text(p, "nomevendedor")),
        filial(WholeNumber(p, "codigoempresa")),
        condPgto(WholeNumber(p.child("condpgto"), "codigo")),
        nomeCondPgto(Text(p.child("condpgto"), "descricao")),
        tipoCobranca(Text(p, "tipocobranca")),
        tabela(WholeNumber(p, "tabelapreco")),
        logUsuario(Text(p, "logusuario")),
        emissao(DateOf(p, "dataemissao")),
        entrega(DateOf(p, "dataentrega")),
        tipoEntrega(WholeNumber(p, "tipoentrega")),
        hash(Trimmed(p, "pedidohashcode")) {}

  std::string lancamento;  // as sent
  std::int32_t vendedor;
  std::string nomeVendedor;
  std::int32_t filial;
  std::int32_t condPgto;
  std::string nomeCondPgto;
  std::string tipoCobranca;
  std::int32_t tabela;
  std::string logUsuario;
  TDateTime emissao;
  TDateTime entrega;
  std::int32_t tipoEntrega;
  std::string hash;
};

// ---------------------------------------------------------------- the answer

class Answer {
 public:
  Answer() : root_(doc_.append_child("retPedidos")) {}
  void Add(const char* element, const std::string& text) { root_.append_child(element).text().set(text.c_str()); }
  // Elements added so far; Undo removes those added after the count.
  std::size_t Count() const { return static_cast<std::size_t>(std::distance(root_.begin(), root_.end())); }
  void Undo(std::size_t count) {
    while (Count() > count) root_.remove_child(root_.last_child());
  }
  // Only characters XML 1.0 allows: a control character sent in the order
  // (its number) would make a strict reader refuse the whole answer.
  std::string Document() const {
    KeepXmlCharactersOnly(root_);
    std::ostringstream out;
    out << kDeclaration;
    root_.print(out, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
    return std::string(Trim(out.str()));
  }

 private:
  pugi::xml_document doc_;
  xml_node root_;
};

// ---------------------------------------------------------------- the database

// The first column of the first row as a whole number; 0 for no row or null.
std::int64_t QueryInteger(fb::Transaction& tx, std::string_view sql,
                          const std::function<void(fb::Statement&)>& bind) {
  fb::Statement statement(tx, sql);
  bind(statement);
  const auto rows = statement.open();
  if (!rows->next() || rows->isNull(0)) return 0;
  return rows->getInt64(0);
}

// An empty hash matches nothing: quotes of other origins carry none.
std::int64_t FindQuoteByHash(fb::Transaction& tx, const std::string& hash) {
  if (hash.empty()) return 0;
  return QueryInteger(tx, "select first 1 CODIGO from ORCAMENTO where ORVREP_HASHCODE = ? order by CODIGO",
                      [&](fb::Statement& s) { s.setString(0, hash); });
}

std::int64_t FindQuoteByOrder(fb::Transaction& tx, std::int32_t lancamento, std::int32_t vendedor,
                              TDateTime emissao) {
  if (lancamento <= 0 || vendedor <= 0 || !(emissao > 0)) return 0;
  return QueryInteger(tx,
                      "select first 1 skip 0 OC.CODIGO from ORCAMENTO OC where OC.VENDEDOR = ? and "
                      "OC.ORVREP_PEDIDO = ? and OC.EMISSAO >= ? order by OC.CODIGO desc",
                      [&](fb::Statement& s) {
                        s.setInt(0, vendedor);
                        s.setInt(1, lancamento);
                        s.setDateTime(2, std::floor(emissao));
                      });
}

std::int32_t FindCityCode(fb::Transaction& tx, std::string_view city, std::string_view uf) {
  const std::string c = UpperCase(Trim(city)), u = UpperCase(Trim(uf));
  if (c.empty() || u.empty()) return 0;
  return static_cast<std::int32_t>(QueryInteger(
      tx, "select first 1 skip 0 CEP.CODIGO from CEP where CEP.CIDADE = ? and CEP.UF = ? order by CEP.CIDADE, CEP.UF",
      [&](fb::Statement& s) {
        s.setString(0, c);
        s.setString(1, u);
      }));
}

std::int32_t GetMaxDeliverySequence(fb::Transaction& tx, std::int32_t customer) {
  return static_cast<std::int32_t>(
      QueryInteger(tx, "select max(EE.SEQUENCIA) from ENDERECO_ENTREGA EE where EE.ORIGEM = 'CLI' and EE.CODIGO = ?",
                   [&](fb::Statement& s) { s.setInt(0, customer); }));
}

void AddWebAddress(TOrvConnection& connection, std::int32_t customer, std::string_view address, std::int16_t kind) {
  const std::string url(Trim(address));
  if (url.empty()) return;
  TOrvDMLDestinatarioWeb dml;
  dml.JoinTransaction(connection);
  TOrvDMLDestinatarioWebValues row;
  row.SetDESTINATARIO_WEB(-1);  // numbered by the database
  row.SetTIPO_PESSOA("CLI");
  row.SetCODIGO_PESSOA(customer);
  row.SetTIPO_WEB(kind);
  row.SetURL_WEB(url);
  row.SetOBS("");
  dml.Insert(row, false);  // an address the database refuses does not stop the order
}

// Columns written as 0, and as the empty text, whatever their defaults.
void SetZero(TOrvSrvDbaTable& row, std::initializer_list<std::string_view> columns) {
  for (const auto name : columns) row.setExtendedAt(row.definition().columnIndex(name), 0);
}

void SetEmpty(TOrvSrvDbaTable& row, std::initializer_list<std::string_view> columns) {
  for (const auto name : columns) {
    const auto i = row.definition().columnIndex(name);
    if (row.definition().columns[i].kind == ColumnKind::Blob) row.setStreamAt(i, std::nullopt);
    else row.setTextAt(i, "");
  }
}

// ---------------------------------------------------------------- one order

// What recognises the order as imported before; none when nothing does.
std::string ClaimKey(const OrderHeader& h) {
  if (!h.hash.empty()) return "hash:" + h.hash;
  const std::int32_t lancamento = Cmm::ToInteger(h.lancamento);
  if (lancamento <= 0 || h.vendedor <= 0 || !(h.emissao > 0)) return {};
  return "order:" + std::to_string(lancamento) + "/" + std::to_string(h.vendedor) + "/" +
         std::to_string(static_cast<std::int64_t>(std::floor(h.emissao)));
}

class OrderImport {
 public:
  OrderImport(xml_node pedido, std::int32_t segmento, Answer& answer, const TOrvEmailSender& emailSender)
      : FPedido(pedido), FHeader(pedido), FSegmento(segmento), FAnswer(answer), FEmailSender(emailSender) {}

  void Run();

 private:
  // One attempt of the order in a transaction of its own (Run tries again
  // after a lock conflict).
  void Import(bool gradeSurcharge, bool updateAndMail);
  // The quote's and a new customer's numbers: drawn by the first attempt
  // that needs them (a spare one first, spare_numbers.h) and kept for the
  // attempts after a lock conflict.
  std::int32_t QuoteNumber(TOrvSrvDbaOrcamento& header);
  std::int32_t CustomerNumber(TOrvSrvDbaClientes& customer);
  // A number of the generator no row of the table holds; 0, the order
  // refused, when it gave none.
  std::int32_t UnusedNumber(const std::string& generator, std::string_view table,
                            const std::function<std::int64_t()>& draw);
  // An order refused on a held row keeps none of them: they go to the next
  // order. (A number the database refuses as taken is never given back.)
  void GiveBackNumbers();
  // The customer's document as CLIENTES stores it.
  std::string CustomerDocument() const;
  // The order is the session user's (see order_scope.h): false, answered, when not.
  bool CheckScope();
  bool CheckItems();
  void Refuse(const std::string& message) { FAnswer.Add("erro", message); }
  // The customer's code and name: the stored customer of the document, or a
  // new one; 0 when the new one was refused (the reason answered).
  std::int32_t Customer(std::string& name);
  void NewCustomerColumns(TOrvSrvDbaClientes& c, std::int32_t code);
  // False, the order refused, when the database refuses the address.
  bool DeliveryAddress(const TOrvSrvDbaClientes& customer);
  bool Quote(TOrvSrvDbaOrcamento& h, std::int32_t quote, std::int32_t customer, const std::string& customerName);
  bool Items(const TOrvSrvDbaOrcamento& header, std::vector<std::string>& keys);
  // Runs one statement of the order; a refusal is answered and gives False.
  bool Execute(std::string_view sql, const std::function<void(fb::Statement&)>& bind);

  xml_node FPedido;
  OrderHeader FHeader;
  std::int32_t FSegmento;
  Answer& FAnswer;
  const TOrvEmailSender& FEmailSender;
  std::optional<TOrderClaim> FClaim;  // let go after the transaction ends
  std::unique_ptr<TOrvConnection> FConnection;
  fb::Transaction* FTx = nullptr;
  std::int32_t FQuote = 0, FNewCustomer = 0;
  // The row the step under way writes, as a refusal names it when another
  // transaction holds it; empty while the customer is found or made (the
  // customers' country row, customer_document_rule.h).
  std::string FWriting;
};

// The element of the order that holds the field.
const char* XmlFieldName(TOrderField field) {
  switch (field) {
    case TOrderField::Vendedor: return "codigovendedor";
    case TOrderField::Filial: return "codigoempresa";
    case TOrderField::TabelaPreco: return "tabelapreco";
    case TOrderField::CondPgto: return "condpgto";
    case TOrderField::TipoCobranca: return "tipocobranca";
  }
  return "";
}

bool OrderImport::CheckScope() {
  TOrderScopeFields fields{FHeader.vendedor, FHeader.filial, FHeader.tabela, FHeader.condPgto, FHeader.tipoCobranca};
  if (const auto refused = TOrvOrderScope().Check(fields)) {
    Refuse("Pedido Nº " + FHeader.lancamento + " é Inválido. " +
           OrderScopeMessage(*refused, XmlFieldName(refused->field)));
    return false;
  }
  FHeader.vendedor = static_cast<std::int32_t>(fields.vendedor);  // the user's own when the order named none
  return true;
}

bool OrderImport::CheckItems() {
  TOrvDAOAdmItems validator;
  const auto refuse = [&](const std::string& message, const std::string& code) {
    Refuse("Pedido Nº " + FHeader.lancamento + " é Inválido. " + TOrvDAOAdmItems::ItemMessageFor(message, code));
  };
  bool valid = true;
  for (xml_node item = FPedido.child("itens").child("item"); item; item = item.next_sibling("item")) {
    const std::string code = Trimmed(item, "codigoproduto");
    if (code.empty()) continue;  // skipped when written too
    std::array<double, 30> sizes{};
    for (int position = 1; position <= 30; ++position) {
      sizes[position - 1] = Decimal(item, SizeElement(position).c_str());
    }
    if (const auto why = NegativeQuantity(code, Decimal(item, "quantidade"), sizes); !why.empty()) {
      Refuse("Pedido Nº " + FHeader.lancamento + " é Inválido. " + why);
      valid = false;
      continue;
    }
    std::string message;
    if (!validator.Validate(code, 0, "", message)) {
      refuse(message, code);
      return false;  // a product refused ends the check
    }
    for (int position = 1; position <= 30; ++position) {
      // a size of the grid whose quantity is not a number would be stored as 0
      if (const xml_node size = item.child(SizeElement(position).c_str());
          size && !IsQuantityText(size.text().get()) && validator.Validate(code, position, "", message)) {
        Refuse("Pedido Nº " + FHeader.lancamento + " é Inválido. " +
               NotANumberQuantity(code, position, size.text().get()));
        valid = false;
        break;
      }
      // read as Items stores it, so that no size reaches the quote unchecked
      const double quantity = sizes[position - 1];
      if (quantity > 0 && !validator.Validate(code, position, "", message)) {
        refuse(message, code);
        valid = false;
        break;  // on with the next item
      }
    }
  }
  return valid;
}

void OrderImport::Run() {
  if (!CheckScope() || !CheckItems()) return;
  TOrvLibCmmOrvAdmConfig config;
  const bool gradeSurcharge = config.GetPedidoAcrescimoUnitarioGradeTabela();
  const bool updateAndMail = config.IsEnviarPedidoEmail();

  FClaim.emplace(ClaimKey(FHeader));
  FConnection = std::make_unique<TOrvConnection>(
      fb::ConnectionParams::fromLines(TOrvSrvDbaDatabaseDefault::GetParams().value_or(std::vector<std::string>{})));
  // A customer's row held by another transaction: the order again, in a new
  // transaction on the same attachment, until the attempts run out.
  const std::size_t answered = FAnswer.Count();
  const THeldRowWaits waits;
  TLockAttempts attempts(LockWaitOf(FConnection->Params()));
  for (;;) {
    try {
      Import(gradeSurcharge, updateAndMail);
      return;
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      if (!IsLockConflict(failure)) throw;
      FConnection->Rollback();
      FAnswer.Undo(answered);
      if (!attempts.Again(failure)) {
        FAnswer.Add("pedido", FHeader.lancamento);
        if (FWriting.empty()) {
          Refuse(ReportCustomerLocked(CustomerDocument()));
        } else {
          LogWarning("Registro bloqueado por outra transação: " + FWriting + " (pedido " + FHeader.lancamento +
                     " do app, " +
                     (waits.Refused() ? std::string("recusada sem esperar")
                                                 : std::to_string(attempts.Runs()) + " tentativas") +
                     ")");
          Refuse("Pedido Nº " + FHeader.lancamento + " não gravado: o registro " + FWriting +
                 " está em uso por outra gravação. Tente novamente.");
        }
        GiveBackNumbers();
        return;
      }
    }
  }
}

void OrderImport::GiveBackNumbers() {
  auto& spares = TSpareNumbers::Process();
  spares.GiveBack(FConnection->Params().database, "GEN_ORCAMENTO", std::exchange(FQuote, 0));
  spares.GiveBack(FConnection->Params().database, "GEN_CLIENTES", std::exchange(FNewCustomer, 0));
}

std::string OrderImport::CustomerDocument() const {
  return TOrvSrvDbaOrvAdmClientes::DocumentoCliente(Text(FPedido.child("cliente"), "cnpj"));
}

std::int32_t OrderImport::QuoteNumber(TOrvSrvDbaOrcamento& header) {
  // a number another program took since it was drawn is passed over too
  if (FQuote == 0 || KeyTaken(*FTx, "ORCAMENTO", "CODIGO", FQuote))
    FQuote = UnusedNumber("GEN_ORCAMENTO", "ORCAMENTO", [&] { return header.Sequence(1); });
  return FQuote;
}

std::int32_t OrderImport::CustomerNumber(TOrvSrvDbaClientes& customer) {
  if (FNewCustomer == 0 || KeyTaken(*FTx, "CLIENTES", "CODIGO", FNewCustomer))
    FNewCustomer = UnusedNumber("GEN_CLIENTES", "CLIENTES", [&] { return customer.Sequence(1); });
  return FNewCustomer;
}

std::int32_t OrderImport::UnusedNumber(const std::string& generator, std::string_view table,
                                       const std::function<std::int64_t()>& draw) {
  if (const auto number = TakeUnusedKey(*FTx, FConnection->Params().database, generator, table, "CODIGO", draw))
    return *number;
  Refuse("Pedido Nº " + FHeader.lancamento + " não gravado: " + NoUnusedNumberMessage(generator, table));
  return 0;
}

void OrderImport::Import(bool gradeSurcharge, bool updateAndMail) {
  FConnection->StartTransaction();  // rolled back with the connection unless committed
  FTx = FConnection->ActiveTransaction();

  std::int64_t existing = FindQuoteByHash(*FTx, FHeader.hash);
  if (existing < 1) existing = FindQuoteByOrder(*FTx, Cmm::ToInteger(FHeader.lancamento), FHeader.vendedor,
                                                FHeader.emissao);
  // an order sent again is answered as the first time: its number, then its quote
  FAnswer.Add("pedido", FHeader.lancamento);
  if (existing > 0) {
    FAnswer.Add("orcamento", std::to_string(existing));
    return;
  }

  std::string customerName;
  FWriting.clear();
  const std::int32_t customer = Customer(customerName);
  if (customer <= 0) return;

  TOrvSrvDbaOrcamento header;
  const std::int32_t quote = QuoteNumber(header);
  if (quote <= 0) return;
  FWriting = "ORCAMENTO " + std::to_string(quote);
  if (!Quote(header, quote, customer, customerName)) return;
  std::vector<std::string> keys;
  if (!Items(header, keys)) return;

  if (gradeSurcharge) {
    for (const auto& key : keys) {
      FWriting = "PRODUTOS_GRADE_TABELA " + key + " (orçamento " + std::to_string(quote) + ")";
      if (!Execute("execute procedure P_PRODUTOS_GRADE_TABELA('ORC', ?)",
                   [&](fb::Statement& s) { s.setString(0, key); }))
        return;
    }
  }
  FWriting = "MOVIMENTO_TIPO_ENTREGA 0/" + std::to_string(quote);
  if (FHeader.tipoEntrega > 0 &&
      !Execute("update or insert into MOVIMENTO_TIPO_ENTREGA (MOVIMENTO, LANCAMENTO, TIPO_ENTREGA) values (0, ?, ?) "
               "matching (MOVIMENTO, LANCAMENTO)",
               [&](fb::Statement& s) {
                 s.setInt(0, quote);
                 s.setInt(1, FHeader.tipoEntrega);
               }))
    return;
  FWriting = "ORCAMENTO " + std::to_string(quote) + " (P_UPDATE_ORCAMENTO)";
  if (updateAndMail && quote > 0 &&
      !Execute("execute procedure P_UPDATE_ORCAMENTO(?)", [&](fb::Statement& s) { s.setInt(0, quote); }))
    return;

  FConnection->Commit();
  THeldRowWaits::Through();  // the mail below holds no row
  FAnswer.Add("orcamento", std::to_string(quote));
  if (updateAndMail && quote > 0) {
    try {
      TOrvSrvDbaOrvAdmPedidos intake;
      if (FEmailSender) intake.SetEmailSender(FEmailSender);
      intake.SetEnviarEmail(true);
      intake.EnviarEmail(TOrvAdmMovimento::mvOrcamento, quote);
    } catch (const std::exception&) {
      // the quote is stored; its e-mail never changes that
    }
  }
}

bool OrderImport::Execute(std::string_view sql, const std::function<void(fb::Statement&)>& bind) {
  try {
    fb::Statement statement(*FTx, sql);
    bind(statement);
    statement.execute();
    return true;
  } catch (const fb::FbError& e) {
    if (e.kind() == fb::ErrorKind::LockConflict) throw;  // another writer's row: Run runs the order again
    Refuse(e.what());
    return false;
  }
}

std::int32_t OrderImport::Customer(std::string& name) {
  const xml_node cliente = FPedido.child("cliente");
  // One customer per document in any process (customer_document_rule.h); a
  // document without digits names none: a new customer.
  if (!Cmm::ToOnlyNumber(Trimmed(cliente, "cnpj")).empty()) {
    TDocumentCustomer found;
    try {
      found = HoldCustomerDocument(*FTx, CustomerDocument());
    } catch (const ECustomerRefused& e) {
      Refuse(e.what());
      return 0;
    }
    if (found.code > 0) {
      // another's customer reads as one that is not there, and is not his to make
      if (TOrvOrderScope().CustomerRefusal(found.code)) {
        Refuse("Pedido Nº " + FHeader.lancamento + " é Inválido. " +
               CustomerNotRegistered(CustomerDocument()));
        return 0;
      }
      name = found.name;
      return found.code;  // used as stored
    }
  }
  TOrvSrvDbaClientes customer;
  const std::int32_t code = CustomerNumber(customer);
  if (code <= 0) return 0;
  NewCustomerColumns(customer, code);
  if (!customer.InsertIn(*FTx)) {
    Refuse(customer.GetMensagem());
    return 0;
  }
  name = customer.GetNome();
  AddWebAddress(*FConnection, code, Text(cliente, "facebook"), kWebFacebook);
  AddWebAddress(*FConnection, code, Text(cliente, "instagram"), kWebInstagram);
  AddWebAddress(*FConnection, code, Text(cliente, "twitter"), kWebTwitter);
  std::string ignored;  // the note is a copy of OBSERVACOES: it does not decide the order
  TOrvDAOAdmCustomers::SalvarObsVendedor(*FConnection, code, customer.GetObservacoes(), ignored);
  if (!DeliveryAddress(customer)) return 0;
  return code;
}

void OrderImport::NewCustomerColumns(TOrvSrvDbaClientes& c, std::int32_t code) {
  const xml_node cliente = FPedido.child("cliente");
  const xml_node endereco = cliente.child("endereco");
  const xml_node cobranca = cliente.child("endercobr");
  const TDateTime now = Now();
  c.SetCodigo(code);
  c.SetNome(Text(cliente, "razaosocial"));
  c.SetFantasia(Text(cliente, "fantasia"));
  c.SetCpf(CustomerDocument());  // as it is looked up
  c.SetRg(Text(cliente, "ie"));
  c.SetTitulo(Text(cliente, "im"));
  c.SetEndereco(Text(endereco, "logradouro"));
  c.SetNumero(Text(endereco, "numero"));
  c.SetComplem(Text(endereco, "complemento"));
  c.SetBairro(Text(endereco, "bairro"));
  c.SetCidade(Text(endereco, "nomecidade"));
  c.SetUf(Text(endereco, "uf"));
  c.SetCep(Text(endereco, "cep"));
  c.SetCodIbge(WholeNumber(endereco, "codigocidade"));
  const std::string street = Trimmed(cobranca, "logradouro"), number = Trimmed(cobranca, "numero");
  if (street.empty() && number.empty()) {
    SetCobrancaDoEndereco(c);
  } else {
    c.SetEnderecoCob(street + ", " + number);
    c.SetComplemCob(Text(cobranca, "complemento"));
    c.SetBairroCob(Text(cobranca, "bairro"));
    c.SetCidadeCob(Text(cobranca, "nomecidade"));
    c.SetUfCob(Text(cobranca, "uf"));
    c.SetCepCob(Text(cobranca, "cep"));
  }
  c.SetDddFon(Text(cliente, "dddfone"));
  c.SetFone(Text(cliente, "telefone"));
  c.SetDddFax(Text(cliente, "dddfax"));
  c.SetFax(Text(cliente, "fax"));
  c.SetDddCel(Text(cliente, "dddcel"));
  c.SetCelular(Text(cliente, "celular"));
  c.SetPessoa(Text(cliente, "pessoa"));
  c.SetHttp(Text(cliente, "http"));
  c.SetEmail(Text(cliente, "email"));
  c.SetObservacoes(UpperCase(Text(cliente, "observacoes")));
  c.SetContato(UpperCase(Text(cliente, "contato")));
  c.SetVendCod01(FHeader.vendedor);
  c.SetFilial(FHeader.filial);
  c.SetClass(FSegmento);
  c.SetTabela(FHeader.tabela);
  c.SetTipo(FHeader.tipoCobranca);
  c.SetCondPgto(FHeader.condPgto);
  c.SetLogUsuario(FHeader.logUsuario);
  c.SetOrvrepCliente(WholeNumber(cliente, "codigo"));
  c.SetCadastro(Date());
  c.SetExporta(now);
  c.SetLogEmissao(now);
  c.SetAtivo("SIM");
  c.SetAprovacao("AND");
  c.SetFinanceiroAntecipado("S");
  c.SetRetencaoIssqn("N");
  c.SetStIsento("N");
  c.SetIpiIsento("N");
  c.SetFreteConta(1);
  c.SetCodigoPais(23);
  SetZero(c, {"VEND_COD_02", "NASCIMENTO", "VENCIMENTO", "VALOR", "LIMITE", "COM_RENDA", "INDICAO", "MEDIA_ATRASO",
              "TRANSPORTE", "CLASSE", "NASC_PROPRIE", "CJE_RENDA", "SEQ_IE", "MEDIA_LIQUIDEZ", "MEDIA_COMPRA",
              "MEDIA_RECEBIME", "META_ABERTURA", "ULT_COMPRA", "COMISSAO01", "COMISSAO02"});
  SetEmpty(c, {"LIVRE",       "LIVRE1",      "LIVRE2",       "LIVRE3",         "LIVRE4",
               "LIVRE5",      "SPC",         "SERASA",       "OUTROS",         "ORGAOS",
               "COBRANCA",    "ECIVIL",      "NASC_DIA",     "COM_EMPRESA",    "COM_CONTATO",
               "COM_CEP",     "COM_ENDER",   "COM_COMPLEM",  "COM_NUMERO",     "COM_BAIRRO",
               "COM_CIDADE",  "COM_UF",      "COM_PROF",     "COM_CARGO",      "COM_DDDFONE",
               "COM_FONE",    "INDICA_NOME", "PAI",          "MAE",            "CJE_NOME",
               "CJE_CPF",     "CJE_RG",      "CJE_EMPRESA",  "CJE_CONTATO",    "CJE_CEP",
               "CJE_ENDER",   "CJE_COMPLEM", "CJE_NUMERO",   "CJE_BAIRRO",     "CJE_CIDADE",
               "CJE_UF",      "CJE_CASA",    "CJE_PROF",     "CJE_CARGO",      "CJE_DDDFONE",
               "CJE_FONE",    "PRI_COMPRA",  "NATURAL_DE",   "NATURAL_UF",     "PROPRIETARIO",
               "DIAN_PROPRIE", "SELECIONADO", "CLASSIFICACAO", "CONSUMIDOR_FINAL", "SUFRAMA",
               "DADOS_ADICIONAIS_PEDIDO"});
}

// Only for a new customer, and only with a street and a district.
bool OrderImport::DeliveryAddress(const TOrvSrvDbaClientes& customer) {
  const xml_node e = FPedido.child("cliente").child("enderentr");
  TOrvSrvDbaEnderecoEntrega row;
  row.SetLogradouro(Trimmed(e, "logradouro"));
  row.SetBairro(Text(e, "bairro"));
  if (row.GetLogradouro().empty() || row.GetBairro().empty()) return true;
  const std::string number = Text(e, "numero");
  std::int32_t city = WholeNumber(e, "codigocidade");
  if (city < 1) city = FindCityCode(*FTx, Text(e, "nomecidade"), Text(e, "uf"));
  if (city < 1) city = customer.GetCodIbge();
  row.SetSequencia(GetMaxDeliverySequence(*FTx, customer.GetCodigo()));
  row.SetIdentificacao("ENDER.ENTREGA");
  row.SetOrigem("CLI");
  row.SetCodigo(customer.GetCodigo());
  row.SetLogradouroNumero(Trim(number).empty() ? "S/N" : number);
  row.SetLogradouroComplem(Text(e, "complemento"));
  row.SetCep(Text(e, "cep"));
  row.SetCodigoCidade(city);
  // an order answered as imported has the address it sent
  if (row.InsertIn(*FTx)) return true;
  Refuse("Endereço de entrega não gravado: " + row.GetMensagem());
  return false;
}

bool OrderImport::Quote(TOrvSrvDbaOrcamento& h, std::int32_t quote, std::int32_t customer,
                        const std::string& customerName) {
  const xml_node totais = FPedido.child("totais");
  h.SetCodigo(quote);
  h.SetEmissao(FHeader.emissao);
  h.SetSaiEnt(FHeader.emissao);
  h.SetEntrega(FHeader.entrega);
  h.SetCondPgto(FHeader.condPgto);
  h.SetNomeCondPgto(FHeader.nomeCondPgto);
  h.SetTipoDoc(FHeader.tipoCobranca);
  h.SetTabela(FHeader.tabela);
  h.SetVendedor(FHeader.vendedor);
  h.SetNomeVendedor(FHeader.nomeVendedor);
  h.SetAdicionais(Text(FPedido, "observacoes"));
  h.SetTipoCliente("CLI");
  h.SetCliente(customer);
  h.SetNomeCliente(customerName);
  h.SetFilial(FHeader.filial);
  h.SetOrvrepPedido(Cmm::ToInteger(FHeader.lancamento));
  h.SetDocumento(FHeader.lancamento);
  h.SetOrvrepHashcode(FHeader.hash);
  h.SetTotalProduto(static_cast<float>(Decimal(totais, "totalprodutos")));
  h.SetTotalNota(static_cast<float>(Decimal(totais, "totalpedido")));
  h.SetDesconto(static_cast<float>(Decimal(totais, "totaldescontos")));
  h.SetTipo(1);
  h.SetSituacao("OC");
  h.SetClassificacao("ORCORVREP");
  h.SetDataCotacao(Cmm::ToDate("07/06/2006"));
  h.SetTaxaCambialUtilizada(1);
  h.SetFreteConta(1);
  h.SetLogEmissao(Now());
  h.SetLogUsuario(FHeader.logUsuario);
  SetZero(h, {"SEGURO", "COMISSAO", "VLR_ACRE", "PER_ACRE", "COMISSAO_AT", "VLR_DESC_SE", "PER_DESC_SE",
              "CODIGO_MOEDA", "CODIGO_COTACAO", "BC_ICMS", "ICMS", "BC_ISSQN", "ISSQN", "BC_ICMS_SUB", "ICMS_SUB",
              "FRETE", "DESPESA", "IPI", "TOTAL_SERVICO", "NUM_OS", "NUM_FA", "DT_CANCELAR", "PESO", "ATENDENTE",
              "KM", "COMISSAO_AGENTE", "CIDADE_EMBARQUE", "CIDADE_DESEMBARQUE", "AGENTE_CLIENTE",
              "EXPED_TRANSPORTE"});
  SetEmpty(h, {"FATURA",          "HORA",           "CFOP",             "NATUREZA",         "INSC_SUB",
               "PLACA",           "MT_CANCELAR",    "US_CANCELAR",      "EMAIL_PARA",       "EMAIL_ASSUNTO",
               "EMAIL_SOLICITADO", "EMAIL_MENSAGEM", "CONTATO",         "VALIDADE",         "INFO_FRETE",
               "INFO_IMPOSTO",    "NOME_ATENDENTE", "FRETE_EXP",        "TIPO_FRETE_EXP01", "TIPO_FRETE_EXP02",
               "INSTRUCAO_PGTO",  "CODIGO_IBAN",    "EXPED_PLACA",      "EXPED_VOLUME",     "EXPED_PESO_BRUTO",
               "EXPED_PESO_LIQUIDO", "EXPED_MOTORISTA", "EXPED_CONFERENTE", "EXPED_CONHECFRETE",
               "EXPED_ESPECIE"});
  if (!h.InsertIn(*FTx)) {
    Refuse(h.GetMensagem());
    return false;
  }
  return true;
}

// Every item with a product code, under the key "P<quote>-<product>-<sequencia as sent>".
bool OrderImport::Items(const TOrvSrvDbaOrcamento& header, std::vector<std::string>& keys) {
  const std::int32_t quote = header.GetCodigo();
  for (xml_node item = FPedido.child("itens").child("item"); item; item = item.next_sibling("item")) {
    const std::string product = Trimmed(item, "codigoproduto");
    if (product.empty()) continue;
    TOrvSrvDbaOrcCorp row;
    row.SetCodigo("P" + std::to_string(quote) + "-" + product + "-" + Text(item, "sequencia"));
    row.SetPs("P");
    row.SetNota(quote);
    row.SetEmissao(header.GetEmissao());
    row.SetProduto(product);
    row.SetDescricao(Text(item, "descricaoproduto"));
    row.SetUnidade(Text(item, "unidadeproduto"));
    row.SetCodigoUniMed(row.GetUnidade());
    double sizes = 0;
    for (int position = 1; position <= 30; ++position) {
      const double quantity = Decimal(item, SizeElement(position).c_str());
      row.setExtendedAt(row.definition().columnIndex(SizeColumn(position)), quantity);
      sizes += quantity;
    }
    const double quantity = Decimal(item, "quantidade");
    row.SetSaida(sizes > 0 && sizes != quantity ? sizes : quantity);
    row.SetValor(static_cast<float>(Decimal(item, "valorunitario")));
    row.SetTotalProduto(static_cast<float>(Decimal(item, "valortotal")));
    row.SetTotalProdutoBruto(Cmm::ToDouble(row.GetTotalProduto(), "0.00"));
    row.SetSeq(WholeNumber(item, "sequencia"));
    row.SetFilial(FHeader.filial);
    row.SetTabela(FHeader.tabela);
    row.SetVend01(FHeader.vendedor);
    row.SetDocumento(FHeader.lancamento);
    row.SetSelecionado("S");
    SetZero(row, {"SERVICO", "ALIQ_ISSQN", "ISSQN", "ALIQ_ICMS", "ICMS", "ALIQ_IPI", "IPI", "TOTAL_SERVICO",
                  "COD_GRADE", "PESO", "CORES", "VEND02", "COMISSAO01", "COMISSAO02", "QTDE_UNI_MED", "VALOR_UNI_MED",
                  "TOTAL_SERVICO_BRUTO", "VLR_DESC", "PER_DESC", "LOG_EMISSAO"});
    SetEmpty(row, {"FATURA", "CLAS_FISCAL", "TIPO_FAT", "GERA_OP", "GERA_PE", "GERA_FA", "COMPLEMENTO", "EMBALAGEM",
                   "CLASSIFICACAO", "LOG_USUARIO"});
    if (!row.InsertIn(*FTx)) {
      // never a quote with lines lost: the whole order is refused
      Refuse("Item " + Text(item, "sequencia") + " (" + product + "): " + row.GetMensagem());
      return false;
    }
    keys.push_back(row.GetCodigo());
  }
  return true;
}

}  // namespace

const remote::ClassInfo& TOrvSrvXmlOrcamentos::RemoteClass() {
  using C = TOrvSrvXmlOrcamentos;
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvXmlOrcamentos",
      {remote::Method<C>("SetXml", &C::SetXml), remote::Method<C>("GetMensagem", &TOrvSrvDbaBaseXml::GetMensagem)});
  return info;
}

std::string TOrvSrvXmlOrcamentos::SetXml(const std::string& Xml) {
  pugi::xml_document doc;
  LoadDocument(doc, Xml);
  const std::int32_t segmento = TOrvLibCmmOrvAdmConfig().GetSegmentoCliente();
  Answer answer;
  const xml_node pedidos = doc.child("pedidos");
  for (xml_node pedido = pedidos.child("pedido"); pedido; pedido = pedido.next_sibling("pedido")) {
    // Each order commits alone: at a stop the ones done stay and the rest are answered as not imported.
    if (remote::StopRequested()) {
      answer.Add("pedido", Text(pedido, "lancamento"));
      answer.Add("erro", std::string(kNaoImportadoParada));
      continue;
    }
    OrderImport(pedido, segmento, answer, FEmailSender).Run();
  }
  return answer.Document();
}

}  // namespace orv
