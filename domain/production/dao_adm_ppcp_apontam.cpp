/*
 * Turns a report sent as JSON into one numbered database record, through two public methods that
 * go through the same stages. Fields are read from a wrapped copy, values that would not fit are
 * refused, required ids and the rows they name are checked, and a record already covering the same
 * work is looked for. After that a record number is drawn and a transaction opened, in which the
 * programme is locked, the last check repeated and the rows inserted. Refusals before the
 * transaction leave through the local finish, which sets the message and empties the log details.
 */
#include "dao_adm_ppcp_apontam.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "date_time.h"
#include "db_query_base.h"
#include "dml_ppcp_aponta_anotacoes.h"
#include "dml_ppcp_aponta_ocorrencias.h"
#include "dml_ppcp_aponta_produtos.h"
#include "dml_ppcp_apontamentos.h"
#include "dml_ppcp_aptaocr_anotacoes.h"
#include "dml_ppcp_aptaocr_periodos.h"
#include "format_settings.h"
#include "lib_json.h"
#include "qry_ppcp_lists.h"
#include "qry_ppcp_recording.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

constexpr char kDQ = '"';

// Keeps the low 32 bits without a check, so a larger number would turn into another id. The
// callers narrow after UnkeptField has refused numbers beyond 32 bits, and that order has to stay.
std::int32_t Low32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The report's object, copied into the reading wrapper.
TOrvJSONObject Wrap(const json::Object& value) {
  TOrvJSONObject report;
  report.SetObject(std::make_unique<json::Object>(value));
  return report;
}

// A number the app sends as a JSON number or as text with a decimal comma:
// every "." becomes ",", so a thousands point makes it unreadable (0).
double DecimalCommaValue(const TOrvJSONObject& report, std::string_view field) {
  // "12.5" and "12,5" both give 12.5, while "1.234,5" turns into "1,234,5", which does not parse
  // and gives 0. The product report then refuses that 0 as a missing quantity.
  std::string text = report.GetValueStr(field);
  std::replace(text.begin(), text.end(), '.', ',');
  long double value = 0;
  return TryStrToFloat(text, value) ? static_cast<double>(value) : 0;
}

// Opens a check query; a refusal throws, as a check that cannot run must
// never let a report through. True when it found a row.
bool OpenFound(TOrvDBQueryBase& query) {
  OpenOrThrow(query);
  return !query.IsEmpty();
}

// "<description><open><start> a <end><close>", the label of a shift period.
std::string PeriodLabel(const std::string& description, const std::string& start, const std::string& end,
                        std::string_view open, std::string_view close) {
  return description + std::string(open) + start + " a " + end + std::string(close);
}

// A generator's next value as a record id; nullopt when it gave none that fits.
std::optional<std::int32_t> RecordID(std::int64_t value) {
  // The range is tested on the 64-bit value, before the cast, so a generator that has passed
  // 2147483647 gives nullopt instead of a wrapped, possibly negative id.
  if (value <= 0 || value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A text field of a report and the width of the column it is written to (0:
// of any length).
struct TTextField {
  std::string_view field;
  // Left at 0 for notaObs, whose characters are still checked but not its length.
  std::size_t width = 0;
};

// The width of a text column of a table-write class.
std::size_t ColumnWidth(const TOrvDMLTableDef& table, std::string_view column) {
  // The width comes from the table definition the insert itself uses, so the check follows the
  // column if its size changes.
  for (const TOrvDMLColumn& c : table.columns)
    if (c.name == column) return c.width;
  // Reached by a column name misspelt in the code, not by anything a report holds, hence a
  // logic_error and not a refusal.
  throw std::logic_error("no column " + std::string(column) + " in " + std::string(table.table));
}

// The first of the report's fields the record could not keep as sent: a
// whole number beyond its 32-bit column, a text with a character WIN1252
// lacks or longer (trimmed, as it is stored) than its column; refused naming it.
std::optional<std::string> UnkeptField(const TOrvJSONObject& report, std::initializer_list<std::string_view> numbers,
                                       std::initializer_list<TTextField> texts) {
  // Read again as 64 bits even where the caller took the field with GetValueInt, since a number
  // too large for the column can only be seen in the wider type. Numbers come before texts, each
  // in the order listed, and the first bad one ends the check.
  for (const auto field : numbers)
    if (auto why = Int32Refusal(report.GetValueI64(field))) return FieldRefusal(field, *why);
  for (const auto& text : texts)
    if (auto why = Win1252Refusal(TrimText(report.GetValueStr(text.field)), text.width))
      return FieldRefusal(text.field, *why);
  return std::nullopt;
}

// A row of the floor's tables that a report names: the statement finds it by
// the values bound to :A (and :B), and `missing` says what is not there.
struct TNamedRow {
  // The name the app knows the value by, put in the refusal; it may be a path such as
  // "periodos[0].sequencia".
  std::string field;
  std::string missing;
  // A view, not a copy: it must point at text that outlives the row, as the constants below do.
  std::string_view sql;
  std::int32_t a = 0;
  // Set only for a statement that has a :B; nullopt keeps the second parameter from being added.
  std::optional<std::int32_t> b;
};

constexpr std::string_view kProgrammeRow = "select 1 from PPCP_PROGRAMACAO where PPCP_PGR_ID = :A";
// A period is found by programme and sequence together, so a sequence that exists only in another
// programme counts as missing.
constexpr std::string_view kPeriodRow =
    "select 1 from PPCP_PROGR_TURNO_PERIODOS where PPCP_PGR_ID = :A and PPCP_PGR_SEQ = :B";
constexpr std::string_view kOperatorRow = "select 1 from OPERADOR where CODIGO = :A";
constexpr std::string_view kOperationRow = "select 1 from CRAN_OPERACOES where CRAN_OPERACAO = :A";
constexpr std::string_view kKindRow = "select 1 from PPCP_PROGR_OCORRENCIAS where PPCP_PGR_OCORR_ID = :A";

TNamedRow ProgrammeRow(std::int32_t program) {
  return {"programID", "Programação " + std::to_string(program) + " não cadastrada", kProgrammeRow, program,
          std::nullopt};
}

// The field is passed in because the two reports name a period differently: "periodoSeq" in a
// product report, an array path in a stoppage report.
TNamedRow PeriodRow(std::string field, std::int32_t program, std::int32_t seq) {
  return {std::move(field),
          "Período " + std::to_string(seq) + " não cadastrado na programação " + std::to_string(program), kPeriodRow,
          program, seq};
}

TNamedRow OperatorRow(std::int32_t operador) {
  return {"operadorID", "Operador " + std::to_string(operador) + " não cadastrado", kOperatorRow, operador,
          std::nullopt};
}

TNamedRow OperationRow(std::int32_t operacao) {
  return {"operacaoID", "Operação " + std::to_string(operacao) + " não cadastrada", kOperationRow, operacao,
          std::nullopt};
}

TNamedRow KindRow(std::int32_t ocorrencia) {
  return {"ocorrenciaID", "Ocorrência " + std::to_string(ocorrencia) + " não cadastrada", kKindRow, ocorrencia,
          std::nullopt};
}

// Whether the row exists, read in the transaction open on the connection (if
// any); a statement the database refuses throws EOrvSelectError.
bool RowExists(TOrvConnection& connection, const TNamedRow& row) {
  auto query = TOrvDBQueryBase::Create(connection);
  query->SQL() = {std::string(row.sql)};
  query->DataSet().Params().Add("A").SetAsLargeInt(row.a);
  // Parameters have to match the statement's placeholders, so B is added only for a row that
  // carries one.
  if (row.b) query->DataSet().Params().Add("B").SetAsLargeInt(*row.b);
  return OpenFound(*query);
}

// The refusal, naming its field, of the first row named that does not exist;
// none when they all do.
std::optional<std::string> FirstMissing(TOrvConnection& connection, const std::vector<TNamedRow>& rows) {
  // Stops at the first row not found, so the order of the list decides which refusal the user
  // sees. Callers put the programme first, because its periods would be missing along with it.
  for (const TNamedRow& row : rows)
    if (!RowExists(connection, row)) return FieldRefusal(row.field, row.missing);
  return std::nullopt;
}

std::string GeneratorFailure(const std::string& generator) {
  return "Gerador " + generator + " não forneceu um código válido para o registro.";
}

}  // namespace

// Must run inside InTransaction and before the repeated duplicate check: outside a transaction the
// lock would not last until the inserts.
bool TOrvDAOAdmPpcpApontam::LockProgramme(std::int32_t AProgramID) {
  auto lock = TOrvDBQueryBase::Create(Connection());
  // In Firebird "with lock" holds the selected row against other writers until the transaction
  // ends, so a second report of the same programme cannot pass this point at the same time.
  lock->SQL() = {"select PGR.PPCP_PGR_ID", "from PPCP_PROGRAMACAO PGR", "where PGR.PPCP_PGR_ID = :A", "with lock"};
  lock->DataSet().Params().Add("A").SetAsLargeInt(AProgramID);
  if (OpenFound(*lock)) return true;
  SetMessageResult(FieldRefusal("programID", ProgrammeRow(AProgramID).missing));  // deleted meanwhile
  return false;
}

// Both callers are in this source file, which is why the template's body can live here and not in
// the header. Dml is the table-write class and Values its matching row.
template <class Dml, class Values>
bool TOrvDAOAdmPpcpApontam::InsertJoined(const Values& values) {
  Dml dml;
  // Joined before the insert so that the row belongs to the caller's open transaction and is
  // undone with the rest. On False the caller returns false from its callback at once.
  dml.JoinTransaction(Connection());
  if (dml.Insert(values, false)) return true;
  SetMessageResult(dml.RefusalReason());  // the database's words where its kind says nothing
  return false;
}

// Checks a production report and writes it as header, optional note and product row. When the
// report names a planned item that is found, the item's own product, lot and cut order replace
// those sent, and the later checks and the inserts use these resolved values.
bool TOrvDAOAdmPpcpApontam::InsertApontamProduto(const json::Object& Value) {
  // The message and log details belong to the object, so what an earlier call left must go before
  // this report adds its own.
  SetMessageResult("");
  ClearLogDetails();
  bool result = false;
  const TOrvJSONObject report = Wrap(Value);
  const std::int64_t programID = report.GetValueI64("programID");
  const std::int64_t pgrItemID = report.GetValueI64("pgrItemID");
  const std::int64_t periodoSeq = report.GetValueI64("periodoSeq");
  const std::int32_t operadorID = report.GetValueInt("operadorID");
  const std::int32_t operacaoID = report.GetValueInt("operacaoID");
  TDateTime dataRegistro = report.GetValueDate("dataRegistro");
  const std::string notaObs = report.GetValueStr("notaObs");
  const double quantidade = DecimalCommaValue(report, "quantidade");
  std::string produtoID = report.GetValueStr("produtoID");
  // A negative lot is taken as 0, meaning none given, which the tests on loteID further down rely
  // on.
  std::int32_t loteID = std::max(report.GetValueInt("loteID"), 0);

  AddLogDetail("ID: " + std::to_string(programID));
  AddLogDetail("Item ID: " + std::to_string(pgrItemID));
  AddLogDetail("Seq: " + std::to_string(periodoSeq));
  AddLogDetail("Operador: " + std::to_string(operadorID));
  AddLogDetail("Operação: " + std::to_string(operacaoID));
  AddLogDetail("Nota: " + notaObs);
  // This is the quantity as read from the report; the one written may be lower, as it is limited
  // to the item's plan further down.
  AddLogDetail("Qtde: " + FloatToStr(quantidade));

  // Captures result by reference, so it returns false until the transaction has set it. An empty
  // message leaves MessageResult as it stands, which keeps a reason set inside the transaction. An
  // exception bypasses it, and the clearing at the start of the next call covers that case.
  const auto finish = [&](std::string message) {
    if (!message.empty()) SetMessageResult(std::move(message));
    ClearLogDetails();
    return result;
  };
  // Has to come before the first Low32 below, which would otherwise cut an oversized id down to a
  // valid-looking one.
  if (auto refused = UnkeptField(report, {"programID", "pgrItemID", "periodoSeq", "operadorID", "operacaoID", "loteID"},
                                 {{"notaObs"},
                                  {"produtoID", ColumnWidth(kTOrvDMLPpcpApontaProdutosTable, "PPCP_APTO_PRODUTO")}}))
    return finish(std::move(*refused));

  // Stays 0 when programme or product is absent or no sum is found, and the comparison with the
  // plan further down is then skipped.
  double plannedSum = 0;
  if (programID > 0 && !produtoID.empty()) {
    auto sum = TOrvDBQueryBase::Create<TOrvQryPPCPPgrProdsSum>(Connection());
    sum->SetPPCP_PGR_ID(Low32(programID));
    sum->SetPPCP_PGR_PRODUTO(produtoID);
    sum->SetPPCP_PGR_ITEM_ID(Low32(pgrItemID));
    if (OpenFound(*sum)) plannedSum = sum->GetSUM();
  }

  if (programID <= 0) return finish("ID da Programação Não Informada");
  if (pgrItemID <= 0 && produtoID.empty()) return finish("ID do Item da Programação Não Informada");
  if (periodoSeq <= 0) return finish("Período da Programação Não Informado");
  if (operadorID <= 0) return finish("ID do Operador Não Informado");
  if (operacaoID <= 0) return finish("ID da Operação Não Informado");
  if (TrimText(produtoID).empty()) return finish("Código do Produto Não Informado");
  if (quantidade <= 0) return finish("Quantidade Não Informada");
  // With 100 planned, a report of 120 is refused and one of exactly 100 passes.
  if (plannedSum > 0 && quantidade > plannedSum)
    return finish("A Quantidade Informada " + (kDQ + FloatToStr(quantidade) + kDQ) + " é maior que a Prevista " +
                  (kDQ + FloatToStr(plannedSum) + kDQ));
  // Runs after the tests for ids above 0, so an id left out is answered as not given and not as an
  // unregistered row 0.
  if (auto missing = FirstMissing(Connection(), {ProgrammeRow(Low32(programID)),
                                                 PeriodRow("periodoSeq", Low32(programID), Low32(periodoSeq)),
                                                 OperatorRow(operadorID), OperationRow(operacaoID)}))
    return finish(std::move(*missing));

  // The stoppage kind a production record is filed under. The same value goes into the duplicate
  // query and the header, as a record saved under another kind would not be matched by producedIn.
  std::int32_t ocorrDefault = 0;
  {
    auto def = TOrvDBQueryBase::Create<TOrvQryPPCPPgrOcorrDefault>(Connection());
    if (OpenFound(*def)) ocorrDefault = def->GetPPCP_PGR_OCORR_ID();
  }
  // Kind 1 is the fallback when no default is found or its id is below 1.
  if (ocorrDefault < 1) ocorrDefault = 1;

  // A report without a usable date is registered under today's date.
  if (dataRegistro <= 0) dataRegistro = Date();

  const std::int32_t program = Low32(programID);
  const std::int32_t seq = Low32(periodoSeq);
  // Stays -1 when the report names no item and takes the row's id when the item is found. The
  // tests for itemID > 0 below therefore apply to planned items and not to a product reported on
  // its own.
  std::int64_t itemID = -1;
  std::int32_t ordemCorte = 0;
  std::int32_t pcpMA = 0;
  double quantity = quantidade;
  if (pgrItemID > 0) {
    auto item = TOrvDBQueryBase::Create<TOrvQryPPCPPgrProds>(Connection());
    item->SetPPCP_PGR_ID(program);
    item->SetPPCP_PGR_ITEM_ID(pgrItemID);
    item->SetPPCP_PGR_PRODUTO(produtoID);
    double planned = 0;
    if (OpenFound(*item)) {
      itemID = item->GetPPCP_PGR_ITEM_ID();
      // From here on the programme's data stands in for what the app sent, so a wrong lot in the
      // report does not reach the record.
      produtoID = item->GetPPCP_PGR_PRODUTO();
      loteID = item->GetPPCP_PGR_LOTE();
      ordemCorte = item->GetPPCP_PGR_ORDEM_CORTE();
      pcpMA = item->GetPCP_MA();
      planned = item->GetPPCP_PGR_QTDE_PREVISTA();
    } else {
      itemID = 0;
      produtoID.clear();
      loteID = 0;
    }
    // The record does not exceed the item's plan: with 40 planned, 30 sent stays 30 and anything
    // above 40 is cut to 40.
    quantity = std::min(planned, quantidade);
  } else if (!TrimText(produtoID).empty() && loteID > 0) {
    // Without an item, the cut order is looked up from the product and lot, among PCP_MA rows
    // whose CONCLUSAO is still null. Only one row is taken, and pcpMA stays 0 on this path.
    ordemCorte = SelectInteger(
        "select first 1 skip 0 OCP.ORDEM_CORTE from PCP_MA PM inner join PCP_MA_ORDEM_CORTE OCP on "
        "(OCP.PCP_MA = PM.CODIGO) where PM.PRODUTO = " +
        SqlQuoted(produtoID) + " and PM.LOTE = " + TOrvDBQueryBase::SqlInteger(loteID) +
        " and PM.CONCLUSAO is null");
  }

  // Logged a second time round because these values may have come from the item or the lookup and
  // not from the report.
  AddLogDetail("Produto: " + produtoID);
  AddLogDetail("Lote: " + std::to_string(loteID));
  AddLogDetail("OCP: " + std::to_string(ordemCorte));
  AddLogDetail("ID PCP: " + std::to_string(pcpMA));

  if (itemID > 0 && loteID < 1) return finish("Nº do Lote Não Informado");

  // Looks for a production record with the same product, operation, lot and cut order in the given
  // period. It reads the resolved values by reference, so it must not be called before the item
  // lookup. The operator is a parameter because the previous period is asked about with 0, for
  // anyone, and the current one with the reporting operator.
  const auto producedIn = [&](std::int32_t period, std::int32_t operador) {
    auto valid = TOrvDBQueryBase::Create<TOrvQryPPCPApontaProdutoValid>(Connection());
    valid->SetPPCP_PGR_ID(program);
    valid->SetPPCP_PGR_SEQ(period);
    valid->SetPPCP_PGR_OPERADOR(operador);
    valid->SetPPCP_PGR_OCORR_ID(ocorrDefault);
    valid->SetPPCP_APTO_PRODUTO(produtoID);
    valid->SetCRAN_OPERACAO(operacaoID);
    valid->SetPPCP_APTO_LOTE(loteID);
    valid->SetPPCP_APTO_ORDEM_CORTE(ordemCorte);
    return OpenFound(*valid);
  };

  // A planned item may be reported in a period only when the one before it is accounted for. If
  // the query gives period 2 as the one before 3, a report for 3 needs a stoppage or the same
  // production in 2. When no earlier period is found, previousSeq stays 0 and the rule does not
  // apply.
  if (itemID > 0 && seq > 0) {
    auto previous = TOrvDBQueryBase::Create<TOrvQryPPCPPgrPeriodosAnterior>(Connection());
    previous->SetPPCP_PGR_ID(program);
    previous->SetPPCP_PGR_SEQ(seq);
    std::int32_t previousSeq = 0;
    std::string label;
    if (OpenFound(*previous)) {
      previousSeq = previous->GetPPCP_PGR_SEQ();
      label = PeriodLabel(previous->GetPPCP_PGR_DESCRICAO(), previous->GetPPCP_PGR_HORA_INICIO(),
                          previous->GetPPCP_PGR_HORA_FINAL(), " [ ", " ]");
    }
    if (previousSeq > 0) {
      // a stoppage of the operator over the previous period, of any kind, or
      // the same production there by anyone
      auto stoppage = TOrvDBQueryBase::Create<TORVQryPPCPApontaOcorrenValid>(Connection());
      stoppage->SetPPCP_APTOOCR_OPERADOR(operadorID);
      stoppage->SetPPCP_PGR_OCORR_ID(-1);
      stoppage->SetPPCP_PGR_ID(program);
      stoppage->SetPPCP_PGR_SEQ(previousSeq);
      // The production query runs only when no stoppage was found, as either one is enough.
      const bool allowed = (OpenFound(*stoppage) && stoppage->GetPPCP_APTOOCR_ID() > 0) || producedIn(previousSeq, 0);
      if (!allowed)
        return finish("O Apontamento do Produto " + (kDQ + produtoID) + " não consta no Periodo anterior " + label);
    }
  }

  // Built once because the check before the transaction and the one under the lock give the same
  // answer.
  const std::string duplicate = "Apontamento do Produto " + (kDQ + produtoID + kDQ) + "já registrado no período";
  if (producedIn(seq, operadorID)) return finish(duplicate);

  const std::string generator = "GEN_PPCP_APONTAMENTOS";
  // Drawn after the checks so that refused reports use up no numbers. A Firebird generator is not
  // rolled back, so a transaction that fails later leaves a gap in the ids, which is harmless.
  const auto recordID = RecordID(NextGeneratorValue(generator, 1));
  if (!recordID) return finish(GeneratorFailure(generator));

  // The callback answers true to commit and false to undo what it has written, and result ends up
  // as the method's answer.
  result = InTransaction([&] {
    // The lock comes before the second duplicate check. The other way round, two reports could
    // both find nothing and then write one after the other.
    if (!LockProgramme(program)) return false;
    if (producedIn(seq, operadorID)) {  // recorded by a report that came at the same time
      SetMessageResult(duplicate);
      return false;
    }
    TOrvDMLPpcpApontamentosValues header;
    // The note and product rows repeat this id, which is what ties the three together.
    header.SetPPCP_APTO_ID(*recordID);
    header.SetPPCP_PGR_ID(program);
    header.SetPPCP_PGR_SEQ(seq);
    header.SetPPCP_PGR_OPERADOR(operadorID);
    header.SetPPCP_PGR_OCORR_ID(ocorrDefault);
    // The emission date is the day of writing, while the registration date is the one from the
    // report, which may be an earlier day.
    header.SetPPCP_APTO_DATA_EMISSAO(Date());
    header.SetPPCP_APTO_DATA_REGISTRO(dataRegistro);
    if (!InsertJoined<TOrvDMLPpcpApontamentos>(header)) return false;
    // A report without a note gets no note row, not an empty one.
    if (!notaObs.empty()) {
      TOrvDMLPpcpApontaAnotacoesValues note;
      note.SetPPCP_APTO_ID(*recordID);
      note.SetPPCP_APTO_NOTA(notaObs);
      if (!InsertJoined<TOrvDMLPpcpApontaAnotacoes>(note)) return false;
    }
    TOrvDMLPpcpApontaProdutosValues product;
    product.SetPPCP_APTO_ID(*recordID);
    product.SetPPCP_APTO_PRODUTO(produtoID);
    product.SetCRAN_OPERACAO(operacaoID);
    // Takes the limited quantity and not quantidade, the figure as sent.
    product.SetPPCP_APTO_QUANTIDADE(quantity);
    product.SetPPCP_APTO_LOTE(loteID);
    product.SetPPCP_APTO_ORDEM_CORTE(ordemCorte);
    product.SetPPCP_APTO_PCP_MA(pcpMA);
    if (!InsertJoined<TOrvDMLPpcpApontaProdutos>(product)) return false;
    // Written within the same transaction, so no audit row remains for a record that was undone.
    LogInTransaction(std::to_string(*recordID), TLogAction::laInsert, LogDetailsText(),
                     "PPCP Programação | Apontamento Produto", UserCurrentID());
    return true;
  });
  // Empty on purpose: after a failure, MessageResult already holds the reason from the lock, the
  // repeated check or an insert, and it must not be overwritten.
  return finish("");
}

// Checks a stoppage report and writes a header, an optional note and one row for each listed
// period. All periods are parsed and verified before anything is written, so one bad entry refuses
// the whole report.
bool TOrvDAOAdmPpcpApontam::InsertApontamOcorrencias(const json::Object& Value) {
  SetMessageResult("");
  ClearLogDetails();
  bool result = false;
  const TOrvJSONObject report = Wrap(Value);
  const std::int64_t programID = report.GetValueI64("programID");
  const std::int32_t operadorID = report.GetValueInt("operadorID");
  const std::int32_t ocorrenciaID = report.GetValueInt("ocorrenciaID");
  const TDateTime dataRegistro = report.GetValueDate("dataRegistro");
  const std::string notaObs = report.GetValueStr("notaObs");
  const json::Array* periodos = report.GetArray("periodos");

  AddLogDetail("ID: " + std::to_string(programID));
  AddLogDetail("Operador: " + std::to_string(operadorID));
  AddLogDetail("Ocorrência: " + std::to_string(ocorrenciaID));
  AddLogDetail("Nota: " + notaObs);

  const auto finish = [&](std::string message) {
    if (!message.empty()) SetMessageResult(std::move(message));
    ClearLogDetails();
    return result;
  };

  // The sequences inside periodos are not covered here; the loop below checks them as it parses
  // them.
  if (auto refused = UnkeptField(report, {"programID", "operadorID", "ocorrenciaID"}, {{"notaObs"}}))
    return finish(std::move(*refused));
  if (programID <= 0) return finish("ID da Programação Não Informada");
  if (operadorID <= 0) return finish("ID do Operador Não Informado");
  if (ocorrenciaID <= 0) return finish("ID da Ocorrência Não Informada");
  if (!periodos || periodos->empty()) return finish("Nenhum Período Informado!");

  struct Period {
    std::int32_t seq;
    double abatimento;
  };
  // Two lists in the same order: periods keeps what the rows need, and sequences is the plain list
  // the overlap query takes.
  std::vector<Period> periods;
  std::vector<std::int32_t> sequences;
  for (const json::Value& element : *periodos) {
    const TOrvJSONObject period = Wrap(element.AsObject());
    std::int32_t seq = 0;
    const std::string text = period.GetValueStr("sequencia");
    // Text such as "2a", or a number too large for 32 bits, refuses the report and quotes the text
    // as it came.
    if (!TryStrToInt(text, seq)) return finish("Período Inválido: " + (kDQ + text + kDQ));
    // An abatimento that cannot be read becomes 0 and does not refuse the report.
    periods.push_back({seq, DecimalCommaValue(period, "abatimento")});
    sequences.push_back(seq);
  }

  const std::int32_t program = Low32(programID);
  std::vector<TNamedRow> named{ProgrammeRow(program), OperatorRow(operadorID), KindRow(ocorrenciaID)};
  // The index counts from 0 as in the JSON array, so a missing second entry is named
  // "periodos[1].sequencia".
  for (std::size_t i = 0; i < periods.size(); ++i)
    named.push_back(PeriodRow("periodos[" + std::to_string(i) + "].sequencia", program, periods[i].seq));
  if (auto missing = FirstMissing(Connection(), named)) return finish(std::move(*missing));

  // the label of the first listed period the operator already has a stoppage
  // of this kind in; empty when there is none
  const auto overlapping = [&]() -> std::optional<std::string> {
    auto overlap = TOrvDBQueryBase::Create<TORVQryPPCPApontaOcorrenValid>(Connection());
    overlap->SetPPCP_APTOOCR_OPERADOR(operadorID);
    overlap->SetPPCP_PGR_OCORR_ID(ocorrenciaID);
    overlap->SetPPCP_PGR_ID(program);
    // The periods are given as a list on the next line, so the single-period value is set to -1.
    overlap->SetPPCP_PGR_SEQ(-1);
    overlap->SetListSeq(sequences);
    // Both no row and a row with an id below 1 mean that there is no overlap.
    if (!OpenFound(*overlap) || overlap->GetPPCP_APTOOCR_ID() < 1) return std::nullopt;
    return "Ocorrência já registrado no período " +
           PeriodLabel(overlap->GetPPCP_PGR_DESCRICAO(), overlap->GetPPCP_PGR_HORA_INICIO(),
                       overlap->GetPPCP_PGR_HORA_FINAL(), " [", "]");
  };
  if (auto message = overlapping()) return finish(*message);

  const std::string generator = "GEN_PPCP_APONTA_OCORRENCIAS";
  const auto recordID = RecordID(NextGeneratorValue(generator, 1));
  if (!recordID) return finish(GeneratorFailure(generator));

  result = InTransaction([&] {
    if (!LockProgramme(program)) return false;
    // Repeated under the lock, where no other report of this programme can add a stoppage between
    // this check and the inserts.
    if (auto message = overlapping()) {  // recorded by a report that came at the same time
      SetMessageResult(*message);
      return false;
    }
    TOrvDMLPpcpApontaOcorrenciasValues header;
    header.SetPPCP_APTOOCR_ID(*recordID);
    header.SetPPCP_PGR_ID(program);
    header.SetPPCP_APTOOCR_OPERADOR(operadorID);
    header.SetPPCP_PGR_OCORR_ID(ocorrenciaID);
    header.SetPPCP_APTOOCR_DATA_EMISSAO(Date());
    header.SetPPCP_APTOOCR_DATA_REGISTRO(dataRegistro);
    // Both header figures are written as 0, because the abatimento values are kept on the period
    // rows below.
    header.SetPPCP_APTOOCR_TEMPO_ABATER(0);
    header.SetPPCP_APTOOCR_ABATER_TEMPO_TOTAL(0);
    if (!InsertJoined<TOrvDMLPpcpApontaOcorrencias>(header)) return false;
    if (!notaObs.empty()) {
      TOrvDMLPpcpAptaocrAnotacoesValues note;
      note.SetPPCP_APTOOCR_ID(*recordID);
      note.SetPPCP_APTOOCR_NOTA(notaObs);
      if (!InsertJoined<TOrvDMLPpcpAptaocrAnotacoes>(note)) return false;
    }
    // A refusal at any period returns false, which also undoes the header, the note and the
    // periods already inserted.
    for (const Period& p : periods) {
      TOrvDMLPpcpAptaocrPeriodosValues row;
      row.SetPPCP_APTOOCR_ID(*recordID);
      row.SetPPCP_PGR_ID(program);
      row.SetPPCP_PGR_SEQ(p.seq);
      row.SetPPCP_PGR_TEMPO_ABATER(p.abatimento);
      if (!InsertJoined<TOrvDMLPpcpAptaocrPeriodos>(row)) return false;
    }
    LogInTransaction(std::to_string(*recordID), TLogAction::laInsert, LogDetailsText(),
                     "PPCP Programação | Registro de Ocorrências", UserCurrentID());
    return true;
  });
  return finish("");
}

}  // namespace orv
