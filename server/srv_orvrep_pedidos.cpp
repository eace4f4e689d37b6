/*
 * Writes the orders of the representatives' app and of outside visits as quotes, with their rows,
 * customers and links, and lists quotes and orders back to the app. SetNovoPedidoVenda runs the
 * checks and hands over to GravarOrcamento, which groups the items into rows, draws a number and
 * writes header, rows and links in one transaction, then sends the e-mail. RegravarOrcamento takes
 * a visit sent again and compares it with the record kept of the first import before touching the
 * quote. FMensagem carries the reason of a refusal between these methods, and FRecusaDefinitiva
 * says whether sending the same order again is pointless. Lists and per-number calls pass through
 * ScopeCondition, which narrows them to the session's salesman.
 */
#include "srv_orvrep_pedidos.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "cmm_funcoes.h"
#include "cmm_orvadm_config.h"
#include "customer_document_rule.h"
#include "dao_adm_sales_order.h"
#include "db/quote_saving_db.h"
#include "dao_adm_sales_order_item.h"
#include "eml_envio_pedidos_email.h"
#include "fb_connection.h"
#include "format_settings.h"
#include "generator_draw.h"
#include "held_row_share.h"
#include "lib_hash.h"
#include "lock_conflict.h"
#include "orv_command.h"
#include "orv_query.h"
#include "remote_value.h"
#include "safe_text.h"
#include "spare_numbers.h"
#include "sql_text.h"
#include "srv_orvrep_sync.h"
#include "tables/orders/orc_corp.h"
#include "tables/orders/orcamento.h"
#include "tables/sales/clientes.h"
#include "tables/system/umovme_activityhistory.h"
#include "tables/system/umovme_geocoordenadas.h"
#include "text_utils.h"

namespace orv {
namespace {

using remote::Method;

std::string Upper(const std::string& text) { return AsciiUpperCase(text); }

// The quote number of a caller: a whole number, or nothing for a blank text.
std::optional<std::int32_t> QuoteNumber(const std::string& text) {
  // A blank text gives no value, which the callers take as nothing to do, while a text that is not
  // a number throws.
  const std::string trimmed(Trim(text));
  if (trimmed.empty()) return std::nullopt;
  std::int32_t value = 0;
  // from_chars stops at the first character it cannot use, so its end is compared too: "12a" reads
  // 12 but ends before the "a" and is refused. A number beyond 32 bits, such as 3000000000, comes
  // back as an error code.
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (ec != std::errc() || end != trimmed.data() + trimmed.size()) {
    throw remote::ArgumentError("Número do orçamento inválido: \"" + remote::SafeText(trimmed) + "\"");
  }
  return value;
}

// The date 7 June 2006.
constexpr TDateTime kDataCotacao = 38875;

// The unit price an item's row holds.
double UnitPrice(const TOrvAdmPedidosVendaItens& item) {
  // With a discount the price is taken back from the net total: 10 pieces with a net of 90,00 give
  // 9,00 each, whatever ValorUnitario says. Without one, or with no quantity to divide by, the
  // item's own price stands.
  const bool net = item.PercentualDescontoItem > 0 && item.Quantidade > 0;
  return net ? item.ValorTotalLiquido / item.Quantidade : item.ValorUnitario;
}

// A price in whole cents: a net divided by its quantity differs from the same
// price written out below the cent.
std::int64_t Cents(double price) { return std::llround(RoundCentsHalfEven(price) * 100); }

// One ORC_CORP row of the quote: its item (the lines it adds up), its unit
// price and its position.
struct QuoteRow {
  TOrvAdmPedidosVendaItens item;
  double valor = 0;
  // Counted from 1 over the order's items; a row that adds up several of them keeps the place of
  // the first.
  std::int32_t seq = 0;
};

// The lines of the order an item holds, each at its own price: those its
// source named, or the item itself at its place.
std::vector<std::pair<std::int32_t, double>> LinesOf(const TOrvAdmPedidosVendaItens& item, std::int32_t seq,
                                                     double valor) {
  if (item.Linhas.empty()) return {{seq, valor}};
  return item.Linhas;
}

// "item 1 a 59,90, item 2 a 69,90 e item 3 a 59,90"
std::string LinesNamed(const std::vector<std::pair<std::int32_t, double>>& lines) {
  std::string text;
  // The last entry is joined with " e ", those between with a comma, and a single entry gets no
  // joiner.
  for (std::size_t k = 0; k < lines.size(); ++k)
    text += std::string(k == 0 ? "" : k + 1 == lines.size() ? " e " : ", ") + "item " +
            std::to_string(lines[k].first) + " a " + FormatFloat("0.00", RoundCentsHalfEven(lines[k].second));
  return text;
}

// The rows of the items: one per item when every item has its own row,
// otherwise one per product, holding the lines of that product added up, each
// size in its own column. Lines of one product at two unit prices cannot
// share a row: none, with the reason.
std::optional<std::vector<QuoteRow>> QuoteRows(const std::vector<TOrvAdmPedidosVendaItens>& items, bool rowPerItem,
                                               std::string& why) {
  std::vector<QuoteRow> rows;
  std::int32_t seq = 0;
  for (const auto& item : items) {
    // Counts items, not rows, so merging leaves gaps: products A, B, A, C give rows at 1, 2 and 4.
    ++seq;
    const double valor = UnitPrice(item);
    // Points into the vector, which a push_back may move; this holds because a row is only added
    // when nothing was found, and the loop then goes on with a fresh pointer.
    QuoteRow* same = nullptr;
    if (!rowPerItem) {
      for (auto& row : rows)
        if (row.item.CodigoProduto == item.CodigoProduto) same = &row;
    }
    if (!same) {
      rows.push_back({item, valor, seq});
      continue;
    }
    // Compared in cents, since 3 pieces with a net of 10,00 give 3,3333..., the same price as a
    // written 3,33. The row keeps the price of its first item.
    if (Cents(same->valor) != Cents(valor)) {
      auto lines = LinesOf(same->item, same->seq, same->valor);
      for (const auto& line : LinesOf(item, seq, valor)) lines.push_back(line);
      why = "Produto " + item.CodigoProduto + " com preços diferentes: " + LinesNamed(lines);
      return std::nullopt;
    }
    TOrvAdmPedidosVendaItens& sum = same->item;
    // Line lists are joined when either side brings one; the side without a list adds a single
    // entry with its own place and price. This must run before the sums below only in the sense
    // that both still describe their own lines here.
    if (!sum.Linhas.empty() || !item.Linhas.empty()) {
      auto lines = LinesOf(sum, same->seq, same->valor);
      for (const auto& line : LinesOf(item, seq, valor)) lines.push_back(line);
      sum.Linhas = std::move(lines);
    }
    // Quantities and amounts add up, while the unit price and the discount percentage stay those
    // of the first item: 2 and 3 pieces at 10,00 become 5 pieces and 50,00.
    sum.Quantidade += item.Quantidade;
    sum.ValorTotal += item.ValorTotal;
    sum.ValorDescontoItem += item.ValorDescontoItem;
    sum.ValorTotalLiquido += item.ValorTotalLiquido;
    for (std::size_t n = 0; n < sum.QuantidadeTamanhos.gd.size(); ++n)
      sum.QuantidadeTamanhos.gd[n] += item.QuantidadeTamanhos.gd[n];
  }
  return rows;
}

// The quote's ORC_CORP rows, in the transaction; false with the reason when
// one is refused.
bool WriteLines(fb::Transaction& ATransaction, std::int32_t quote, const TOrvAdmPedidoVenda& pv,
                const std::vector<QuoteRow>& rows, bool itemSequence, std::string& why) {
  // Runs inside the caller's transaction and does not end it: after a false, rows already inserted
  // are still pending, so the caller has to roll back.
  for (const auto& [item, valor, seq] : rows) {
    TOrvSrvDbaOrcCorp row;
    // Quote 120 with product ABC gives "P120-ABC", or "P120-ABC-2" for the second item when each
    // item has its own row. The short form is unique only because QuoteRows left one row per
    // product, so itemSequence must be the value QuoteRows was given.
    std::string key = "P" + std::to_string(quote) + "-" + item.CodigoProduto;
    if (itemSequence) key += "-" + std::to_string(seq);
    row.SetCodigo(key);
    row.SetPs("P");
    // The rows belong to the quote through NOTA; RegravarOrcamento deletes them by it.
    row.SetNota(quote);
    row.SetEmissao(pv.DataEmissao);
    row.SetProduto(item.CodigoProduto);
    row.SetDescricao(item.DescricaoProduto);
    row.SetUnidade(item.UnidadeProduto);
    row.SetCodigoUniMed(item.UnidadeProduto);
    row.SetSaida(item.Quantidade);
    row.SetValor(static_cast<float>(valor));
    // The net amount goes here and the gross one into the column set by SetTotalProdutoBruto
    // below.
    row.SetTotalProduto(static_cast<float>(item.ValorTotalLiquido));
    row.SetFilial(pv.CodigoFilial);
    row.SetCodGrade(0);
    // The 30 size columns are reached by position from GD01, so they have to stay next to each
    // other and in order in the table's definition.
    const std::size_t gd01 = row.definition().columnIndex("GD01");
    for (std::size_t n = 0; n < 30; ++n) row.setExtendedAt(gd01 + n, item.QuantidadeTamanhos.gd[n]);
    row.SetSeq(seq);
    row.SetSelecionado("S");
    row.SetVend01(pv.CodigoVendedor);
    row.SetTabela(pv.TabelaPreco);
    row.SetTotalProdutoBruto(item.ValorTotal);
    row.SetVlrDesc(item.ValorDescontoItem);
    row.SetPerDesc(item.PercentualDescontoItem);
    row.SetLogEmissao(0);
    if (!row.InsertIn(ATransaction)) {
      // never a quote with lines lost: the whole order is refused
      why = "Item " + std::to_string(seq) + " (" + item.CodigoProduto + "): " + row.GetMensagem();
      return false;
    }
  }
  return true;
}

// The record of a visit's quote (ORV_PEDIDOS_GRAVADOS), kept as a store's
// order's is: what the visit wrote, by parts, and what the quote held then.
namespace umovme_record {

// The visits' records: no store's environment is below zero, and Magento's
// are -1 (kMagentoRecords).
constexpr std::int32_t kEnvironment = -2;

// The closing semicolon keeps neighbours apart: 1 and 23 give "1;23;", 12 and 3 give "12;3;".
// Without it both would read "123" and share a digest. Differences below the sixth decimal do not
// count.
std::string Num(double value) { return FormatFloat("0.######", value) + ";"; }

// What a visit writes into its quote, as digests: its header (customer,
// salesman, payment, price table, branch, dates, notes, contact) and its
// lines with their amounts; it carries no freight.
TWrittenOrder OfVisit(const TOrvAdmPedidoVenda& pv) {
  // These digests are stored and compared on a later import, so changing the fields, their order
  // or their format makes visits already recorded look altered when they are sent again.
  std::string header;
  for (const std::string& text : {pv.NomeCliente, pv.NomeVendedor, pv.CodigoTipoCobranca, pv.Observacoes,
                                  pv.AlteracaDadosClientes, pv.ClienteNovo.Contato})
    header += text + '\x1f';
  for (const double value : {double(pv.CodigoCliente), double(pv.CodigoVendedor), double(pv.CodigoCondPgto),
                             double(pv.TabelaPreco), double(pv.CodigoFilial), double(pv.DataEmissao),
                             double(pv.DiasEntrega), pv.ValorDespesas})
    header += Num(value);
  // Each text ends in one control character and each item in another, so text moving from one
  // field or item to the next still changes the digest.
  std::string lines;
  for (const auto& item : pv.Produtos) {
    lines += item.CodigoProduto + '\x1f' + item.DescricaoProduto + '\x1f' + item.UnidadeProduto + '\x1f';
    for (const double value : {item.Quantidade, item.ValorUnitario, item.ValorTotal, item.ValorTotalLiquido,
                               item.ValorDescontoItem, item.PercentualDescontoItem})
      lines += Num(value);
    // The sizes count one by one: a piece moved from one size to another alters the digest
    // although the item's quantity stays the same.
    for (const double size : item.QuantidadeTamanhos.gd) lines += Num(size);
    lines += '\x1e';
  }
  // The total goes in without its freight, so a change of freight alone does not look like a
  // change of items: 110 with 10 of freight and 115 with 15 both give 100.
  for (const double value : {pv.TotalProdutos, pv.ValorDesconto, pv.TotalPedido - pv.TotalFrete}) lines += Num(value);
  TWrittenOrder written;
  written.Header = TOrvLibHash::Sha256Hex(header);
  written.Lines = TOrvLibHash::Sha256Hex(lines);
  written.Freight = pv.TotalFrete;
  // Built from the two part digests and the freight, so one comparison tells whether anything
  // changed and the parts then tell what.
  written.Digest = TOrvLibHash::Sha256Hex(written.Header + written.Lines + Num(written.Freight));
  return written;
}

// Written on the connection that holds the quote's transaction, so record and quote are committed
// or rolled back together. On false the reason is in why.
bool Keep(TOrvConnection& connection, std::int32_t quote, const TWrittenOrder& record, std::string& why) {
  return TQuoteSavingDb::WriteRecordRows(connection, kEnvironment, quote, TQuoteRecordRows{record, std::nullopt}, why);
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text;
}

}  // namespace umovme_record

}  // namespace

const remote::ClassInfo& TOrvSrvDbaOrvAdmPedidos::RemoteClass() {
  using C = TOrvSrvDbaOrvAdmPedidos;
  // Built once, on the first call, and shared by later ones. The remote name EnviarEmail leads to
  // EnviarEmailDoUsuario, which checks the caller's scope, and not to the method of that name,
  // which does not.
  static const auto info = remote::ClassInfo::Of<C>(
      "TOrvSrvDbaOrvAdmPedidos",
      OrvRepMethods<C>({Method("EnviarEmail", &C::EnviarEmailDoUsuario), Method("SetEnviarEmail", &C::SetEnviarEmail),
                        Method("SetUpdateOrcamento", &C::SetUpdateOrcamento),
                        Method("SetPedidoAcrescimoUnitarioGradeTabela", &C::SetPedidoAcrescimoUnitarioGradeTabela),
                        Method("SetCodigoPedidoOrcamento", &C::SetCodigoPedidoOrcamento),
                        Method("SetCodigoOrcamento", &C::SetCodigoOrcamento),
                        Method("SetIsOrcamentoGerado", &C::SetIsOrcamentoGerado),
                        Method("SetListaOrcamento", &C::SetListaOrcamento),
                        Method("GetOrcamentos", &C::GetOrcamentos), Method("GetPedidos", &C::GetPedidos),
                        Method("GetStatusPedidosMagento", &C::GetStatusPedidosMagento),
                        Method("GetTiposEntregas", &C::GetTiposEntregas),
                        Method("GetReceberVencidos", &C::GetReceberVencidos)}));
  return info;
}

// The filters stay on the instance between calls, so a list would still be narrowed by an earlier
// request if they were not cleared here.
void TOrvSrvDbaOrvAdmPedidos::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoPedidoOrcamento = 0;
  FCodigoOrcamento = 0;
  FIsOrcamentoGerado = false;
  FListaOrcamento.clear();
}

// Returns the reason, or an empty text when nothing is negative. The sizes are looked at besides
// the total because a good total can hide one: 5 and -2 add up to 3.
std::string NegativeQuantity(std::string_view product, double quantidade, const std::array<double, 30>& sizes) {
  const std::string item = "Item \"" + std::string(product) + "\": quantidade negativa";
  if (quantidade < 0) return item;
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    // The array counts from 0 and the message from 1 with two digits: index 3 is named "04" and
    // index 9 is named "10".
    if (sizes[n] < 0) return item + " na posição " + (n < 9 ? "0" : "") + std::to_string(n + 1) + " da grade";
  }
  return {};
}

// Works on a copy, so the caller's record keeps its texts. The fields are listed by hand: a text
// field added to the record and left out here goes on without passing through Win1252Kept.
TOrvanePV InWin1252(TOrvanePV record) {
  // Takes pointers so that each text is replaced in place; an initializer list of strings would
  // only change copies.
  const auto keep = [](std::initializer_list<std::string*> texts) {
    for (std::string* text : texts) *text = Win1252Kept(*text);
  };
  TOrvAdmPedidoVenda& pv = record.PedidoVenda;
  TOrvAdmClienteNovo& c = pv.ClienteNovo;
  keep({&record.Usuario.Login, &record.Usuario.AgentId, &pv.Id, &pv.NomeCliente, &pv.NomeVendedor,
        &pv.CodigoTipoCobranca, &pv.AlteracaDadosClientes, &pv.Observacoes, &c.TipoPessoa, &c.CpfCnpj, &c.IERG,
        &c.IMTit, &c.Fantasia, &c.RazaoSocial, &c.Telefone.DDD, &c.Telefone.Numero, &c.Fax.DDD, &c.Fax.Numero,
        &c.Celular.DDD, &c.Celular.Numero, &c.Endereco.Tipo, &c.Endereco.Logradouro, &c.Endereco.Numero,
        &c.Endereco.Complemento, &c.Endereco.Bairro, &c.Endereco.Cidade, &c.Endereco.UF, &c.Endereco.CEP, &c.Email,
        &c.Contato, &c.Observacoes, &c.Situacao});
  for (auto& item : pv.Produtos) keep({&item.CodigoProduto, &item.DescricaoProduto, &item.UnidadeProduto});
  for (auto& position : pv.GPS) keep({&position.Id, &position.Observation, &position.Provider});
  return record;
}

// Thousand separators are dropped before the test, so "1.234" is tried as "1234". Infinities and
// NaN are refused although they may parse as numbers.
bool IsQuantityText(std::string_view text) {
  std::string digits;
  for (const char c : Trim(text))
    if (c != BrazilianFormat().ThousandSeparator) digits += c;
  long double value = 0;
  return TryStrToFloat(digits, value) && std::isfinite(value);
}

// The position is printed as given, so the caller counts from 1, unlike the array index inside
// NegativeQuantity.
std::string NotANumberQuantity(std::string_view product, int position, std::string_view text) {
  return "Item \"" + std::string(product) + "\": quantidade \"" + text::SafeText(text, 20) +
         "\" inválida na posição " + (position < 10 ? "0" : "") + std::to_string(position) + " da grade";
}

// Stops at the first refusal, so FMensagem names one reason even when several apply; the order of
// the table decides which.
bool TOrvSrvDbaOrvAdmPedidos::Validate(const TOrvAdmPedidoVenda& pv) {
  FRecusaDefinitiva = true;  // until a check passes: the order's own data
  // Written as "not above 0" for dates and totals because a NaN fails every comparison: it would
  // slip through "<= 0" but is refused here.
  const std::pair<bool, std::string_view> checks[] = {
      {pv.TabelaPreco <= 0, kMsgTabelaPreco},         {!(pv.DataEmissao > 0), kMsgDataEmissao},
      {pv.CodigoFilial <= 0, kMsgFilial},             {pv.Produtos.empty(), kMsgProdutos},
      {!(pv.TotalProdutos > 0), kMsgTotalProdutos},   {!(pv.TotalPedido > 0), kMsgTotalPedido},
      {pv.CodigoCondPgto <= 0, kMsgCondPgto},         {pv.CodigoTipoCobranca.empty(), kMsgTipoCobranca},
  };
  for (const auto& [refused, message] : checks) {
    if (refused) {
      FMensagem = message;
      return false;
    }
  }
  for (const auto& item : pv.Produtos) {
    if (auto why = NegativeQuantity(item.CodigoProduto, item.Quantidade, item.QuantidadeTamanhos.gd); !why.empty()) {
      FMensagem = std::move(why);
      return false;
    }
  }
  // Reached only when nothing was refused; each earlier return leaves the flag set, which tells
  // the caller that the same order would be refused again.
  FRecusaDefinitiva = false;
  return true;
}

// Returns the quote's number, or 0 when none was made. The order passes its checks before any
// transaction is opened, so a refusal here leaves nothing to undo.
std::int32_t TOrvSrvDbaOrvAdmPedidos::SetNovoPedidoVenda(const TOrvanePV& OrvanePV, bool IsOrcamento,
                                                         std::int32_t CodigoCliente, bool IsValidarPedidos) {
  if (IsValidarPedidos && !Validate(OrvanePV.PedidoVenda)) return 0;
  // The optional outside check runs even when the caller turned the validation off. Its empty
  // answer lets the order through, and its refusal is final like those of Validate.
  if (FOrderCheck) {
    if (auto why = FOrderCheck(OrvanePV.PedidoVenda); !why.empty()) {
      FMensagem = std::move(why);
      FRecusaDefinitiva = true;
      return 0;
    }
  }
  if (!IsOrcamento) return 0;  // no sales-order writing behind it
  return GravarOrcamento(OrvanePV, CodigoCliente);
}

// Returns 0 with the reason in FMensagem when a step refuses the quote, and lets exceptions
// through after rolling back.
std::int32_t TOrvSrvDbaOrvAdmPedidos::GravarOrcamento(const TOrvanePV& OrvanePV, std::int32_t CodigoCliente) {
  const TOrvAdmPedidoVenda& pv = OrvanePV.PedidoVenda;
  // Read once and used both for grouping and for the row keys; if the two saw different settings,
  // repeated products could end up with equal keys.
  const bool itemSequence = TOrvLibCmmOrvAdmConfig().IsOrcamentoAdicionaProdutoIndividual();
  // Failures past the grouping come from the database and may not happen again, so they leave this
  // false; only the price conflict below sets it.
  FRecusaDefinitiva = false;
  std::string why;
  const auto rows = QuoteRows(pv.Produtos, itemSequence, why);
  if (!rows) {
    // refused before a number is taken: sending it again changes nothing
    FMensagem = why;
    FRecusaDefinitiva = true;
    return 0;
  }

  TOrvSrvDbaOrcamento header;
  std::int32_t quote = 0;  // drawn in the write's transaction
  const TDateTime now = Now();
  header.SetEmissao(pv.DataEmissao);
  header.SetSaiEnt(pv.DataEmissao);
  // A TDateTime counts in days, so adding DiasEntrega moves the date itself: issued on the 10th
  // with 5 days, the delivery is on the 15th.
  header.SetEntrega(pv.DataEmissao + static_cast<TDateTime>(pv.DiasEntrega));
  header.SetCondPgto(pv.CodigoCondPgto);
  header.SetNomeCondPgto("");
  header.SetTipoDoc(pv.CodigoTipoCobranca);
  header.SetTabela(pv.TabelaPreco);
  header.SetVendedor(pv.CodigoVendedor);
  header.SetNomeVendedor(pv.NomeVendedor);
  header.SetAdicionais(Upper(pv.Observacoes));
  header.SetTipoCliente("CLI");
  // A code given by the caller goes before the one in the order; 0 or a negative code, such as the
  // -1 SetNovoCliente returns on failure, falls back on the order's.
  header.SetCliente(CodigoCliente >= 1 ? CodigoCliente : pv.CodigoCliente);
  header.SetNomeCliente(pv.NomeCliente);
  header.SetFilial(pv.CodigoFilial);
  header.SetCodigoMoeda(0);
  header.SetCodigoCotacao(0);
  header.SetDataCotacao(kDataCotacao);
  header.SetTaxaCambialUtilizada(1);
  header.SetOrvrepPedido(0);
  header.SetFrete(static_cast<float>(pv.TotalFrete));
  header.SetTotalProduto(static_cast<float>(pv.TotalProdutos));
  header.SetTotalNota(static_cast<float>(pv.TotalPedido));
  header.SetDesconto(static_cast<float>(pv.ValorDesconto));
  header.SetDespesa(static_cast<float>(pv.ValorDespesas));
  header.SetTipo(1);
  header.SetSituacao("OC");
  header.SetDtCancelar(0);
  header.SetDocumento(Upper(pv.Id));
  header.SetObsInt(Upper(pv.AlteracaDadosClientes));
  header.SetContato(pv.ClienteNovo.Contato);
  header.SetClassificacao("ORCORVREP");
  header.SetLogEmissao(now);
  header.SetLogUsuario(OrvanePV.Usuario.Login);
  header.SetFreteConta(0);

  // A visit's quote commits with its record (ORV_PEDIDOS_GRAVADOS), which
  // reads the quote as written on the domain's connection: the whole write
  // runs there.
  std::unique_ptr<TOrvConnection> visit;
  // Points to the transaction in use, owned either by the visit's connection or by FTransaction,
  // so that the steps below need not know which.
  fb::Transaction* tx = nullptr;
  if (FVisitaUmovMe) {
    visit = std::make_unique<TOrvConnection>(GetDBXConnection().params());
    visit->StartTransaction();
    tx = visit->ActiveTransaction();
  } else {
    StartTransaction();
    tx = FTransaction.get();
  }
  // The two ways of writing end differently, and every refusal below has to go through this before
  // returning, or the transaction stays open.
  const auto rollback = [&] {
    if (visit) visit->Rollback();
    else RollbackTransaction();
  };
  try {
    // The draw goes through TakeUnusedKey and not straight through the generator, as a number it
    // yields may already be in ORCAMENTO. No value means no unused number was found.
    const auto drawn = TakeUnusedKey(*tx, GetDBXConnection().params().database, "GEN_ORCAMENTO", "ORCAMENTO",
                                     "CODIGO", [&] { return header.Sequence(1); });
    if (!drawn) {
      FMensagem = NoUnusedNumberMessage("GEN_ORCAMENTO", "ORCAMENTO");
      rollback();
      return 0;
    }
    quote = *drawn;
    // Set before the insert, as it is the header's key, and passed on to the rows, the links and
    // the record, which all refer to it.
    header.SetCodigo(quote);
    if (!header.InsertIn(*tx)) {
      FMensagem = header.GetMensagem();
      rollback();
      return 0;
    }
    if (!WriteLines(*tx, quote, pv, *rows, itemSequence, FMensagem)) {
      rollback();
      return 0;
    }
    // Lets the caller add rows of its own in the same transaction. Its refusal takes the whole
    // quote back, so neither exists without the other.
    if (FQuoteRowsWriter) {
      std::string why;
      if (!FQuoteRowsWriter(*tx, quote, why)) {
        FMensagem = why;
        rollback();
        return 0;
      }
    }
    // only an order of an outside record (a visit, a platform's order) is
    // linked to it: an app's order has none, and no row keyed '' is made
    if (!Trim(pv.Id).empty()) {
      // RegravarOrcamento finds the quote of a visit through this row, by the ID and MOVIMENTO
      // "ORC". For a visit whose row cannot be inserted, the update below points the row with that
      // ID to the new quote.
      TOrvSrvDbaUmovmeActivityhistory history;
      history.SetId(pv.Id);
      history.SetMovimento("ORC");
      history.SetLancamento(quote);
      // its outcome does not decide the quote
      if (!history.InsertIn(*tx) && FVisitaUmovMe)
        history.UpdateIn(*tx, {history.ColumnIndex("MOVIMENTO"), history.ColumnIndex("LANCAMENTO")});
    }
    for (const auto& gps : pv.GPS) {
      TOrvSrvDbaUmovmeGeocoordenadas position;
      position.SetIdentificacao(TOrvLibCmmFuncoes::ToExtended(gps.Id));
      position.SetIdAgent(OrvanePV.Usuario.AgentId);
      position.SetDataHora(gps.DataHora);
      position.SetLatitude(gps.Latitude);
      position.SetLongitude(gps.Longitude);
      position.SetTipoColeta(gps.TypeGeo);
      // A position without a note of its own gets the quote's number as its text.
      position.SetObservacoes(gps.Observation.empty() ? std::to_string(quote) : gps.Observation);
      position.SetDispositivo(gps.Provider);
      position.SetGps(gps.WithGps ? 1 : 0);
      position.SetGpsAtivo(gps.GpsEnabled ? 1 : 0);
      position.SetGpsRede(gps.NetworkEnabled ? 1 : 0);
      position.SetActivityhistory(pv.Id);
      position.InsertIn(*tx);  // nor do the positions
    }
    if (visit) {
      TWrittenOrder record = umovme_record::OfVisit(pv);
      // Read after all rows are written and on the same connection, which sees them before the
      // commit. Taken earlier, the digests would miss rows and a later import would believe the
      // quote had been edited in the ERP.
      record.Quote = QuoteDigestsOn(*visit, quote);
      if (!umovme_record::Keep(*visit, quote, record, FMensagem)) {
        rollback();
        return 0;
      }
      visit->Commit();
    } else {
      CommitTransaction();
    }
  } catch (...) {
    // Also reached when the commit itself throws; the caller gets the original exception once the
    // transaction is undone.
    rollback();
    throw;
  }
  // After the commit and outside the try, so no message leaves for a quote that was rolled back,
  // and a failure in sending cannot undo a quote already saved.
  EnviarEmail(TOrvAdmMovimento::mvOrcamento, quote);
  return quote;
}

// True means the visit is dealt with: FMensagem is then empty, or holds a notice of what was not
// carried over. False means the work was rolled back, with the reason in FMensagem.
bool TOrvSrvDbaOrvAdmPedidos::RegravarOrcamento(const TOrvanePV& OrvanePV) {
  const TOrvAdmPedidoVenda& pv = OrvanePV.PedidoVenda;
  FMensagem.clear();
  FRecusaDefinitiva = false;
  const TWrittenOrder now = umovme_record::OfVisit(pv);
  TOrvConnection c(GetDBXConnection().params());
  c.StartTransaction();
  std::string told;
  try {
    TOrvSrvDbaUmovmeActivityhistory key;
    key.SetId(pv.Id);  // as the row is keyed
    TOrvQuery link(c);
    link.Open("select LANCAMENTO from UMOVME_ACTIVITYHISTORY where ID = " + SqlQuoted(key.GetId()) +
              " and MOVIMENTO = 'ORC'");
    // A visit with no link row yields 0, handled below as nothing to compare.
    const std::int32_t quote = link.Eof() ? 0 : link.Fields(0).AsInteger();
    link.Close();
    if (quote <= 0) {
      c.Rollback();
      return true;  // no quote of the visit: nothing to compare
    }
    const std::optional<TWrittenOrder> kept = TQuoteSavingDb::WrittenOrderOn(c, umovme_record::kEnvironment, quote);
    // Equal digests are not enough: the record must also say how the quote stood, or that it was
    // deleted. A record with neither goes on, so that this gets filled in.
    if (kept && kept->Digest == now.Digest && (kept->Quote || kept->QuoteGone)) {
      c.Rollback();
      return true;  // unchanged (its acknowledgement was lost): nothing written
    }
    // The quote's row held for the transaction: an ERP screen saving it now
    // waits for this write, or this one for its save and then sees it.
    TOrvQuery lock(c);
    // The stored freight is read under the lock, as the new total is computed with it further down
    // and must not change in between.
    lock.Open("select TOTAL_NOTA, FRETE from ORCAMENTO where CODIGO = " + std::to_string(quote) + " with lock");
    const bool there = !lock.Eof();
    const double storedFreight = there ? lock.Fields(1).AsFloat() : 0;
    lock.Close();
    const std::string number = std::to_string(quote);
    // Starts from the visit as sent now, and the branches add the quote's state. Once saved, the
    // same visit sent again stops at the digest test above, so its notice is not repeated.
    TWrittenOrder record = now;
    if (!there) {
      // the operator's decision: the visit is not made again
      record.QuoteGone = true;
      if (kept) record.Quote = kept->Quote, record.Adopted = kept->Adopted;
      told = "o orçamento " + number + ", em que foi importado, foi apagado no ERP e a visita não é importada de novo";
    } else if (const std::int32_t order = TQuoteSavingDb::OrderOfQuoteOn(c, quote); order > 0) {
      // a quote that became a sales order is the ERP's: never written again
      record.Quote = kept && kept->Quote ? kept->Quote : QuoteDigestsOn(c, quote);
      // Adopted marks digests taken from the quote as it was found and not after the service's own
      // write. Digests kept from before carry their mark along.
      record.Adopted = !kept || !kept->Quote || kept->Adopted;
      told = "o orçamento " + number + " virou o pedido de venda " + std::to_string(order) +
             " e fica como está no ERP: confira o pedido com a visita";
    } else if (!kept || !kept->Quote) {
      // imported before its record was kept: taken as the quote stands
      record.Quote = QuoteDigestsOn(c, quote);
      record.Adopted = true;
      told = "o orçamento " + number + " foi importado antes do registro do que o serviço grava nele " +
             "(ORV_PEDIDOS_GRAVADOS) e fica como está no ERP: confira o orçamento com a visita";
    } else {
      const TOrvQuoteDigests found = QuoteDigestsOn(c, quote).value();
      // Two comparisons are crossed from here on: kept against found shows what changed in the
      // quote since the record, kept against now shows what changed in the visit. The items are
      // rewritten only when the visit changed them and the quote's are untouched.
      const TOrvQuoteParts erp = PartsChanged(*kept->Quote, found);
      record.Quote = InPresentForm(*kept->Quote, found);
      record.Adopted = kept->Adopted;
      const bool items = kept->Lines != now.Lines;
      std::vector<std::string> left;
      // the header and the freight of a quote are the ERP's once imported
      if (kept->Header != now.Header) left.push_back("os dados da visita (cliente, pagamento, observações)");
      // Compared in whole cents, so 12,004 and 12,00 count as the same freight.
      if (std::llround(kept->Freight * 100) != std::llround(now.Freight * 100)) left.push_back("o frete");
      const bool itemsLeft = items && erp.Items;
      if (itemsLeft) left.push_back("os itens ou seus valores (produtos, quantidades, preços, descontos)");
      else if (items) {
        // The setting may differ from the one at the import; that does no harm, because the old
        // rows are all deleted and the new ones use one form of key.
        const bool itemSequence = TOrvLibCmmOrvAdmConfig().IsOrcamentoAdicionaProdutoIndividual();
        std::string why;
        const auto rows = QuoteRows(pv.Produtos, itemSequence, why);
        if (!rows) {
          // Refused before the delete, so the quote keeps its rows, and its record stays as it
          // was.
          FMensagem = why;
          FRecusaDefinitiva = true;
          c.Rollback();
          return false;
        }
        TOrvCommand lines(c);
        // Deletes by quote and not by key, because products may have left the visit. It has to
        // come before WriteLines, which would otherwise meet the keys of the products that remain.
        lines.CommandText() = {"delete from ORC_CORP where NOTA = " + number};
        lines.Execute();
        if (!WriteLines(*c.ActiveTransaction(), quote, pv, *rows, itemSequence, FMensagem)) {
          c.Rollback();
          return false;
        }
        // the items' amounts, and the total moved by them (the freight stays)
        TOrvSrvDbaOrcamento header;
        // Only the three columns named in the update are written; the rest of the header in this
        // object is unset and must not reach the row.
        header.SetCodigo(quote);
        header.SetTotalProduto(static_cast<float>(pv.TotalProdutos));
        header.SetDesconto(static_cast<float>(pv.ValorDesconto));
        // The visit's freight is taken out and the stored one put in: a total of 115 with 15 of
        // freight, over a stored freight of 10, gives 110.
        header.SetTotalNota(static_cast<float>(pv.TotalPedido - pv.TotalFrete + storedFreight));
        if (!header.UpdateIn(*c.ActiveTransaction(), {header.ColumnIndex("TOTAL_PRODUTO"),
                                                      header.ColumnIndex("DESCONTO"), header.ColumnIndex("TOTAL_NOTA")})) {
          FMensagem = header.GetMensagem();
          c.Rollback();
          return false;
        }
        // Only the item parts take the new digests. The other parts keep their former base, so an
        // edit of the header in the ERP is not mistaken for something written here.
        const TOrvQuoteDigests after = QuoteDigestsOn(c, quote).value();
        record.Quote->Items = after.Items;
        record.Quote->Lines = after.Lines;
      }
      // May hold even after the items were rewritten, for instance when the customer's data
      // changed too; the notice then names just what was left aside.
      if (!left.empty())
        told = umovme_record::Joined(left) + ". " +
               (itemsLeft ? "No ERP o orçamento " + number +
                                " também teve os itens alterados e fica como está no ERP: confira o orçamento com a visita"
                          : "O orçamento " + number + " não recebe isso depois da importação: confira o orçamento no ERP");
    }
    // Saved also when nothing in the quote was written, since the record is what stops the next
    // import of the same visit.
    if (!umovme_record::Keep(c, quote, record, FMensagem)) {
      c.Rollback();
      return false;
    }
    c.Commit();
  } catch (const std::exception& e) {
    // Unlike GravarOrcamento, a standard exception ends here as a false with its text and does not
    // reach the caller.
    c.Rollback();
    FMensagem = e.what();
    return false;
  }
  // Set last, after the steps that may use FMensagem for a reason of their own; with nothing to
  // tell it is left empty.
  FMensagem = told;
  return true;
}

// Returns the customer's code, new or already there, or -1 with the reason in FMensagem.
std::int32_t TOrvSrvDbaOrvAdmPedidos::SetNovoCliente(const TOrvanePV& OrvanePV) {
  const std::string document = TOrvSrvDbaOrvAdmClientes::DocumentoCliente(OrvanePV.PedidoVenda.ClienteNovo.CpfCnpj);
  // A row another writer holds: the customer again, in a new transaction.
  try {
    const THeldRowWaits waits;
    // Each try runs the whole body with a transaction of its own. The exception must leave the
    // body after the rollback, as it is what tells the retry that a row was held.
    return RunWithLockRetries(LockWaitOf(GetDBXConnection().params()), [&] {
      StartTransaction();
      try {
        const std::int32_t code = NewCustomerIn(OrvanePV, document);
        // A refusal returned as -1 is rolled back and not tried again; only an exception can lead
        // to another try.
        if (code > 0) CommitTransaction();
        else RollbackTransaction();
        return code;
      } catch (...) {
        RollbackTransaction();
        throw;
      }
    });
  } catch (const ECustomerRefused& e) {
    FMensagem = e.what();
    return -1;
  } catch (...) {
    // Only a lock conflict that outlasted the retries becomes a message; other exceptions go on to
    // the caller.
    if (!IsLockConflict(std::current_exception())) throw;
    FMensagem = ReportCustomerLocked(document);
    return -1;
  }
}

// Needs the transaction SetNovoCliente opened and leaves ending it to that method: a positive code
// asks for the commit, -1 for the rollback.
std::int32_t TOrvSrvDbaOrvAdmPedidos::NewCustomerIn(const TOrvanePV& OrvanePV, const std::string& document) {
  const TOrvAdmPedidoVenda& pv = OrvanePV.PedidoVenda;
  const TOrvAdmClienteNovo& c = pv.ClienteNovo;
  // Another order of the document may have made the customer since the
  // caller looked, in any process (customer_document_rule.h): that one is
  // the customer.
  if (!TOrvLibCmmFuncoes::ToOnlyNumber(c.CpfCnpj).empty()) {
    // A customer found is returned as it stands, without taking over the data of this order. A
    // document with no digits skips the search, having nothing to be found by.
    if (const auto found = HoldCustomerDocument(*FTransaction, document); found.code > 0) return found.code;
  }
  TOrvSrvDbaClientes customer;
  const auto drawn = TakeUnusedKey(*FTransaction, GetDBXConnection().params().database, "GEN_CLIENTES", "CLIENTES",
                                   "CODIGO", [&] { return customer.Sequence(1); });
  if (!drawn) {
    FMensagem = NoUnusedNumberMessage("GEN_CLIENTES", "CLIENTES");
    return -1;
  }
  const std::int32_t code = *drawn;
  const TDateTime now = Now();
  customer.SetCodigo(code);
  customer.SetNome(c.RazaoSocial);
  customer.SetFantasia(c.Fantasia);
  // Stored in the form DocumentoCliente gave, the one used for the search above, and not as typed
  // in the order.
  customer.SetCpf(document);  // found by the next order
  customer.SetRg(c.IERG);
  customer.SetTitulo(c.IMTit);
  customer.SetEndereco(c.Endereco.Logradouro);
  customer.SetNumero(c.Endereco.Numero);
  customer.SetComplem(c.Endereco.Complemento);
  customer.SetBairro(c.Endereco.Bairro);
  customer.SetCidade(c.Endereco.Cidade);
  customer.SetUf(c.Endereco.UF);
  customer.SetCep(c.Endereco.CEP);
  customer.SetCodIbge(0);
  customer.SetDddFon(c.Telefone.DDD);
  customer.SetFone(c.Telefone.Numero);
  customer.SetDddFax(c.Fax.DDD);
  customer.SetFax(c.Fax.Numero);
  customer.SetDddCel(c.Celular.DDD);
  customer.SetCelular(c.Celular.Numero);
  customer.SetPessoa(c.TipoPessoa);
  customer.SetHttp("");
  customer.SetEmail(c.Email);
  // Copies from the fields already set on the object, so it has to come after the address and
  // before the insert.
  SetCobrancaDoEndereco(customer);
  customer.SetVendCod01(pv.CodigoVendedor);
  customer.SetVendCod02(0);
  customer.SetNascimento(c.DataNascimento);
  customer.SetObservacoes(c.Observacoes);
  customer.SetContato(c.Contato);
  customer.SetAtivo("SIM");
  customer.SetFilial(pv.CodigoFilial);
  customer.SetCadastro(Date());
  customer.SetAprovacao("AND");
  customer.SetTabela(pv.TabelaPreco);
  customer.SetFreteConta(1);
  customer.SetTipo(pv.CodigoTipoCobranca);
  customer.SetExporta(now);
  customer.SetFinanceiroAntecipado("S");
  customer.SetCodigoPais(23);
  customer.SetLogEmissao(now);
  customer.SetLogUsuario(OrvanePV.Usuario.Login);
  customer.SetCondPgto(pv.CodigoCondPgto);
  customer.SetRetencaoIssqn("N");
  customer.SetStIsento("N");
  customer.SetIpiIsento("N");
  customer.SetOrvrepCliente(0);
  // Reads the type set above: "F" gives "N", and any other value, an empty one included, gives
  // "S".
  customer.SetContribuinteUf(customer.GetPessoa() == "F" ? "N" : "S");
  if (customer.InsertIn(*FTransaction)) return code;
  FMensagem = customer.GetMensagem();
  return -1;
}

void SetCobrancaDoEndereco(TOrvSrvDbaClientes& customer) {
  // Street and number share one billing column: "Rua A" and "10" become "Rua A, 10". The other
  // fields are copied as they are.
  customer.SetEnderecoCob(customer.GetEndereco() + ", " + customer.GetNumero());
  customer.SetBairroCob(customer.GetBairro());
  customer.SetCidadeCob(customer.GetCidade());
  customer.SetUfCob(customer.GetUf());
  customer.SetComplemCob(customer.GetComplem());
  customer.SetCepCob(customer.GetCep());
}

// Makes no scope check, so calls from a session go through EnviarEmailDoUsuario. A sender set in
// FEmailSender replaces both ways of sending below.
void TOrvSrvDbaOrvAdmPedidos::EnviarEmail(TOrvAdmMovimento AMovimento, std::int32_t ALancamento) {
  if (!FEnviarEmail) return;
  if (FEmailSender) {
    FEmailSender(AMovimento, ALancamento);
    return;
  }
  // The quote's e-mail goes out in the background; the order's confirmation
  // here, its outcome not looked at.
  if (AMovimento == TOrvAdmMovimento::mvOrcamento) TOrvDAOAdmSalesOrder().SendEmail(ALancamento);
  else TOrvSrvEmlEnvioPedidosEmail().Enviar(AMovimento, ALancamento);
}

void TOrvSrvDbaOrvAdmPedidos::EnviarEmailDoUsuario(TOrvAdmMovimento AMovimento, std::int32_t ALancamento) {
  // Tested before the scope, so with sending turned off the call ends quietly, even for a number
  // the user may not see.
  if (!FEnviarEmail) return;
  if (!InScope(AMovimento, ALancamento)) ThrowNotFound(AMovimento);
  EnviarEmail(AMovimento, ALancamento);
}

void TOrvSrvDbaOrvAdmPedidos::SetUpdateOrcamento(const std::string& ALancamento) {
  const auto quote = QuoteNumber(ALancamento);
  if (!quote) return;
  // The check comes before the procedure runs, so a number outside the user's scope changes
  // nothing and is reported like one that does not exist.
  if (!InScope(TOrvAdmMovimento::mvOrcamento, *quote)) ThrowNotFound(TOrvAdmMovimento::mvOrcamento);
  Execute("execute procedure P_UPDATE_ORCAMENTO(?)", {*quote});
}

void TOrvSrvDbaOrvAdmPedidos::SetPedidoAcrescimoUnitarioGradeTabela(const std::string& ALancamento) {
  const auto quote = QuoteNumber(ALancamento);
  if (!quote) return;
  if (!InScope(TOrvAdmMovimento::mvOrcamento, *quote)) ThrowNotFound(TOrvAdmMovimento::mvOrcamento);
  // The text is made again from the parsed number, so " 12 " reaches the procedure as '12' and
  // nothing else the caller typed gets into the statement.
  Execute("execute procedure P_PRODUTOS_GRADE_TABELA('ORC', " + SqlQuoted(std::to_string(*quote)) + ")");
}

// No value means no narrowing, which callers must tell apart from a condition that matches
// nothing. It is given when GetVisualizarOutros lets the user see the others', and when the
// session holds no user.
std::optional<std::string> TOrvSrvDbaOrvAdmPedidos::ScopeCondition() {
  const auto user = SessionUser();
  if (user <= 0 || GetVisualizarOutros(user)) return std::nullopt;
  return SalesManCondition(SessionVendedor());
}

std::string TOrvSrvDbaOrvAdmPedidos::SalesManCondition(std::int32_t Vendedor) {
  const std::string v = std::to_string(Vendedor);
  // The parentheses are needed because callers join this with "and", which binds tighter than
  // "or": without them a row naming the salesman first would pass whatever the other conditions
  // say.
  return "(CODIGO_VENDEDOR_UM = " + v + " or CODIGO_VENDEDOR_DOIS = " + v + ")";
}

// Without a scope the answer is true and the database is not asked, so true does not prove that
// the number exists.
bool TOrvSrvDbaOrvAdmPedidos::InScope(TOrvAdmMovimento AMovimento, std::int32_t ANumero) {
  const auto scope = ScopeCondition();
  if (!scope) return true;
  // Any movement other than mvOrcamento is looked up among the orders.
  const bool quote = AMovimento == TOrvAdmMovimento::mvOrcamento;
  std::int64_t rows = 0;
  Read(std::string("select count(*) from ") + (quote ? "VWS_ORVREP_ORCAMENTOS where CODIGO_ORCAMENTO = "
                                                     : "VWS_ORVREP_PEDIDOS where CODIGO_PEDIDO = ") +
           std::to_string(ANumero) + " and " + *scope,
       [&rows](fb::ResultSet& reader) {
         if (reader.next()) rows = reader.getInt64(0);
       });
  return rows > 0;
}

// Used for numbers outside the scope as well as for missing ones, so the answer does not reveal
// that another salesman's quote exists.
void TOrvSrvDbaOrvAdmPedidos::ThrowNotFound(TOrvAdmMovimento AMovimento) {
  std::string message(kMsgNaoCadastrado);
  message.replace(message.find("%s"), 2, AMovimento == TOrvAdmMovimento::mvOrcamento ? "Orçamento" : "Pedido");
  throw std::runtime_error(message);
}

void TOrvSrvDbaOrvAdmPedidos::SetListaOrcamento(const std::string& Value) {
  // ListFilter puts this text unquoted into an "in(...)", so it has to be a list of integers by
  // then. A throw happens before the assignment and leaves the former list in place.
  FListaOrcamento = IntegerListOrThrow(Value, "Lista de orçamentos");
}

std::string TOrvSrvDbaOrvAdmPedidos::ListFilter(std::int32_t Vendedor) {
  // The conditions are appended to FSql, a member, so what an earlier list left there would be
  // repeated in this one.
  FSql.clear();
  const auto line = [this](const std::string& condition) { FSql += WhereOrAnd() + condition + "\r\n"; };
  // the caller's scope first, as his other lists: his own salesman's unless he sees the others'
  if (const auto scope = ScopeCondition()) line(*scope);
  // Adds to the scope and never widens it: a user limited to salesman 7 who asks for 9 gets only
  // rows naming both.
  if (Vendedor > 0) line(SalesManCondition(Vendedor));
  // Zero and an empty list mean no filter. Both GetOrcamentos and GetPedidos use these conditions,
  // so a column named here has to exist in both views.
  if (FCodigoPedidoOrcamento > 0) line("CODIGO_PEDIDO = " + std::to_string(FCodigoPedidoOrcamento));
  if (FCodigoOrcamento > 0) line("CODIGO_ORCAMENTO = " + std::to_string(FCodigoOrcamento));
  if (FIsOrcamentoGerado) line("CODIGO_ORCAMENTO > 0 ");
  if (!FListaOrcamento.empty()) line("CODIGO_ORCAMENTO in(" + FListaOrcamento + ")");
  return FSql;
}

remote::TableStream TOrvSrvDbaOrvAdmPedidos::GetOrcamentos(std::int32_t Vendedor) {
  // The blank that ends the text matters, as the filter follows directly. No order is asked for,
  // so callers cannot count on one.
  return Rows(
      "select CODIGO_PEDIDO, CODIGO_ORCAMENTO, DATA_EMISSAO, DATA_ENTREGA, CODIGO_CLIENTE, CODIGO_CLIENTE_ORVREP, "
      "CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS, STATUS_PEDIDO, DATA_CONCLUSAO, DATA_EXPEDICAO, DATA_FATURAMENTO, "
      "TOTAL_PEDIDO, PERCENTUAL_DESCONTO, NOTA_FISCAL, CHAVE_ACESSO_NFE,DATA_CANCELAMENTO, MOVIMENTO_CANCELAMENTO, "
      "USUARIO_CANCELAMENTO, CODIGO_OP, LOTE_OP, EMISSAO_OP, EMISSAO_PEDIDO, ENTREGA_PEDIDO, ORVREP_PEDIDO from "
      "VWS_ORVREP_ORCAMENTOS " +
      ListFilter(Vendedor));
}

remote::TableStream TOrvSrvDbaOrvAdmPedidos::GetPedidos(std::int32_t Vendedor) {
  return Rows(
      "select CODIGO_PEDIDO, CODIGO_ORCAMENTO, DATA_EMISSAO, DATA_ENTREGA, CODIGO_CLIENTE, CODIGO_CLIENTE_ORVREP, "
      "CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS, STATUS_PEDIDO, DATA_CONCLUSAO, DATA_EXPEDICAO, DATA_FATURAMENTO, "
      "TOTAL_PEDIDO, PERCENTUAL_DESCONTO, NOTA_FISCAL, CHAVE_ACESSO_NFE, DATA_CANCELAMENTO, MOVIMENTO_CANCELAMENTO, "
      "USUARIO_CANCELAMENTO, CODIGO_OP, LOTE_OP, EMISSAO_OP from VWS_ORVREP_PEDIDOS " +
      ListFilter(Vendedor));
}

remote::TableStream TOrvSrvDbaOrvAdmPedidos::GetStatusPedidosMagento() {
  // The date and the reason of a cancellation hang on the same test, so both come from the order
  // or both from the quote. A quote with no order is listed only once it is cancelled. The
  // conditions on NFE sit in the join and not in the "where", which would drop the orders not yet
  // invoiced. The filters of ListFilter do not apply here.
  return Rows(
      "select   MO.ORCAMENTO  ,MO.PEDIDO_MAGENTO  ,(case when PE.DT_CANCELAR is not null then PE.DT_CANCELAR else "
      "OC.DT_CANCELAR end) as DATA_CANCELAMENTO  ,(case when PE.DT_CANCELAR is not null then PE.MT_CANCELAR else "
      "OC.MT_CANCELAR end) as MOTIVO_CANCELAMENTO  ,PE.CODIGO as CODIGO_PEDIDO  ,PE.EMISSAO as EMISSAO_PEDIDO  "
      ",PE.FECHADO as CONCLUSAO_PEDIDO  ,PE.EXPEDICAO as EXPEDICAO_PEDIDO  ,FA.EMISSAO as DATA_FATURA  ,FA.FATURA as "
      "NOTA_FISCAL  ,NFE.CHAVE_ACESSO from MAGENTO_ORCAMENTOS MO left outer join ORCAMENTO OC on (MO.ORCAMENTO = "
      "OC.CODIGO) left outer join PEDIDO PE on (OC.CODIGO = PE.NUM_OC) left outer join FATURA FA on (PE.NUM_FA = "
      "FA.CODIGO and PE.NUM_FA > 0) left outer join NFE on (FA.CODIGO = NFE.FATURA and                         "
      "NFE.STATUS = 'E' and                         NFE.MOVIMENTO = 'F') where MO.VALIDAR = 0 and (PE.CODIGO > 0 or "
      "OC.DT_CANCELAR is not null or PE.DT_CANCELAR is not null) order by MO.ORCAMENTO ");
}

remote::TableStream TOrvSrvDbaOrvAdmPedidos::GetTiposEntregas() {
  return Rows("select TIPO_ENTREGA_ID, TIPENT_DESCRICAO from TIPOS_ENTREGAS order by TIPO_ENTREGA_ID");
}

remote::TableStream TOrvSrvDbaOrvAdmPedidos::GetReceberVencidos(std::int32_t) { return {}; }

}  // namespace orv
