/*
 * Brings visits made in uMov.me into the ERP as quotes and sends agent lists, customers and
 * products the other way. ProcessActivityHistory has BuildOrvanePV flatten a visit into one
 * record, which PlaceOrder checks and passes to the intake. AfterActivityHistories then exports
 * customers and, after them, products. Exports look a record up by alternative identifier, post
 * it, attach custom-field lists to the id returned and stamp a UMOVME_ row at the end. Customer
 * export relies on XML that Register prepares once per environment, while FCodigoUsuario and
 * FCodigoVendedor decide whose lists and tasks are handled.
 */
#include "umovme_exchange.h"

#include "cmm_funcoes.h"
#include "customer_document_rule.h"
#include "fb_connection.h"
#include "format_settings.h"
#include "tables/system/umovme_activityhistory.h"
#include "tables/system/umovme_clientes.h"
#include "tables/system/umovme_produtos.h"
#include "tables/system/umovme_usuarios.h"
#include "tables/system/usuarios.h"
#include "text_utils.h"
#include "umovme_lists.h"
#include "umovme_order_scope.h"

namespace orv {
namespace {

// Groups thousands and keeps two decimals for amounts that people read; numbers meant for the
// platform to read go through FloatToXml instead.
std::string Money(double v) { return FormatFloat("###,###,##0.00", v); }

// Turns rows into the pairs a custom field takes: the column `internal` gives the key and
// `external` the text shown.
TListCFV Values(const TuMovMeDataSet& rows, const char* internal, const char* external) {
  TListCFV out;
  for (const auto& row : rows)
    out.push_back({std::string(Trim(row.Str(internal))), std::string(Trim(row.Str(external)))});
  return out;
}

// A visit's own history row: the intake leaves a row under the outside id of
// other quotes too, and a Magento order's (its quote linked in
// MAGENTO_ORCAMENTOS) says nothing of a visit with that same id.
class VisitHistoryReader : public TOrvSrvDbaBaseData {
 public:
  // A failed read throws: "not imported" would make the visit a second quote.
  bool Exists(const std::string& id) {
    PrepareRead(
        "select first 1 H.ID from UMOVME_ACTIVITYHISTORY H where H.ID = ? and not exists(select 1 from "
        "MAGENTO_ORCAMENTOS MO where MO.ORCAMENTO = H.LANCAMENTO)");
    ExecComm->setString(0, id);
    // The answer is taken before the commit, while the result set is still open.
    const bool found = ExecComm->open()->next();
    CommitTransaction();
    return found;
  }
};

// The field's answer when its alternative identifier is `name`.
const TField* FindField(const TItem& item, std::string_view name, const TField* last = nullptr) {
  for (const auto& f : item.Fields)
    if (f.AlternativeIdentifier == name) last = &f;
  return last;
}

}  // namespace

TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo(
    IUmovMeErp& intake)
    : FIntake(intake) {
  Default();
}

void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::SetCodigoAmbiente(std::int32_t v) {
  // Another environment makes ExportCustomers run Register again, because the stored XML carries
  // ids found under the previous account.
  if (v != FCodigoAmbiente && FExecutarUmaVez) FExecutarUmaVez = false;
  FCodigoAmbiente = v;
}

// Takes a comma-separated list and makes its first entry the default table: "3,5,7" gives 3. An
// empty list or a first entry that is no number gives 1.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::SetUsuarioTabelas(std::string_view v) {
  FUsuarioTabelas = std::string(Trim(v));
  const auto comma = FUsuarioTabelas.find(',');
  const std::string first = FUsuarioTabelas.substr(0, comma);
  std::int32_t table = 0;
  // Read as written: "3 ,5" names no table.
  FTabelaPadrao = !first.empty() && Trim(first) == first && TryStrToInt(first, table) ? table : 1;
}

// Works on a resource of its own, so this object's id and identifier are not touched. Returns the
// id the platform gave the field, or empty text when the post failed; several callers store it in
// their export row.
std::string TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::PostCustomField(TuMovMeEntity entity,
                                                                                  const TListCFV& values,
                                                                                  std::string_view alt,
                                                                                  std::string_view entityId) {
  TuMovMeUmvCustomField field;
  CopyAccountTo(field);
  field.SetId(0);
  field.SetEntity(entity);
  field.SetEntityId(entityId);
  field.SetAlternativeIdentifier(alt);
  for (const auto& v : values) field.SetCustomFieldValue(v);
  return field.Post().ResourceId;
}

// ---------------------------------------------------------------- the agent

bool TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::IsUsuarioAlterado() {
  if (FCodigoUsuario < 1) return true;
  TOrvSrvDbaUsuarios user;
  user.SetCodigo(FCodigoUsuario);
  if (!user.Select(true)) return true;
  TOrvSrvDbaUmovmeUsuarios agent;
  agent.SetUmovmeAmbientes(FCodigoAmbiente);
  agent.SetUsuario(FCodigoUsuario);
  if (!agent.Select(true)) return true;
  return user.GetDataUpdate() > agent.GetDataUpdate();
}

void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::UpdateUmovmeUsuario() {
  TOrvSrvDbaUmovmeUsuarios agent;
  agent.SetUmovmeAmbientes(FCodigoAmbiente);
  agent.SetUsuario(FCodigoUsuario);
  if (!agent.Select(true)) return;  // updated only, never made here
  agent.SetUmovmeId(GetAgentId());
  agent.SetDataUpdate(Now());
  if (!agent.Update()) throw std::runtime_error("UMOVME_USUARIOS: " + agent.GetMensagem());
}

// Finds the agent's id if it is not known yet, then posts the agent's lists when the agent is new
// here, its user changed, or everything is to be imported. The sales summary and the current month
// go out apart from that, each under its own switch.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ExportAgentCustomFields() {
  bool isNew = false;
  if (GetAgentId().empty()) {
    // The agent is known on the platform by its seller code or, for a user without one, by the
    // user code.
    const std::int32_t key = FCodigoVendedor >= 1 ? FCodigoVendedor : FCodigoUsuario;
    const std::string reply = HttpGet(AccountUrl("agent/alternativeIdentifier/" + Seg(std::to_string(key)) + ".xml"));
    TAgent agent;
    if (!reply.empty()) {
      pugi::xml_document doc;
      umovme_xml::Parse(reply, doc);
      ParseAgent(doc.child("agent"), agent);
    }
    SetAgentId(agent.Id);
    UpdateUmovmeUsuario();
    // Needed beside IsUsuarioAlterado: the update just above has stamped the agent row with the
    // present time, so a comparison of dates would find nothing changed and the first lists would
    // not be sent.
    isNew = true;
  }
  if (GetAgentId().empty()) return;
  const std::string agent = GetAgentId();
  if (isNew || IsUsuarioAlterado() || GetImportAll()) {
    TuMovMeDbaUsuarioListas lists;
    // Each list hangs on the same agent and is told apart by its alternative identifier. The first
    // three are skipped when empty, so an empty result never replaces a list already there.
    auto post = [&](const TListCFV& values, const char* alt) {
      PostCustomField(TuMovMeEntity::etAgent, values, alt, agent);
    };
    if (auto v = Values(lists.GetTiposCobrancas(FCodigoUsuario), "TIPO_COBRANCA", "DESCRICAO_TIPO_COBRANCA");
        !v.empty())
      post(v, "OrvPesTipoCobranca");
    if (auto v = Values(lists.GetCondPgtos(FCodigoUsuario), "COND_PGTO", "DESCRICAO_COND_PGTO"); !v.empty())
      post(v, "OrvPesCondPgto");
    if (auto v = Values(lists.GetFiliais(FCodigoUsuario), "CODIGO_FILIAL", "FANTASIA"); !v.empty())
      post(v, "OrvPesFiliais");
    // A user with no tables configured still gets one entry, key 1, which agrees with the default
    // of 1 that SetUsuarioTabelas falls back to.
    post(FUsuarioTabelas.empty() ? TListCFV{{"1", "PADRÃO"}}
                                 : Values(lists.GetTabelas(FUsuarioTabelas), "TABELA", "DESCRICAO"),
         "OrvPesTabelas");
    if (FTabelaPadrao > 0)
      post({{std::to_string(FTabelaPadrao), std::to_string(FTabelaPadrao)}}, "OrvPesTabelaPadrao");
    if (FPercDescMaximo > 0) post({{FloatToXml(FPercDescMaximo), FloatToXml(FPercDescMaximo)}}, "OrvPesPercDescMaximo");
    // Stamped after the posts, so an exception in one of them leaves the earlier stamp in place.
    UpdateUmovmeUsuario();
  }
  if (FAtualizaUsuarios.ResumoVendas) {
    TUMovMedbaListaClientes customers;
    customers.SetCodigoVendedor(FCodigoVendedor);
    customers.SetCodigoUsuario(FCodigoUsuario);
    TListCFV values;
    for (const auto& row : customers.GetVendasRdx(0))
      values.push_back({row.Str("ANO_MES"), row.Str("PERIODO") + " - " + Money(row.Float("VENDA"))});
    PostCustomField(TuMovMeEntity::etAgent, values, "OrvPesTotalPedidos", agent);
  }
  if (FAtualizaUsuarios.Competencia) {
    // The month as yyyymm serves as both key and text of the single entry.
    const std::string month = FormatDateTime("yyyymm", Date());
    PostCustomField(TuMovMeEntity::etAgent, {{month, month}}, "OrvPVPesCompetencia", agent);
  }
}

// ---------------------------------------------------------------- histories

bool TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::IsActivityHistoryImported(const std::string& id) {
  // Lets the table class shape the id as it does when the row is written. Comparing the raw id
  // could miss a row whose id was trimmed or cut, and the visit would be recorded twice.
  TOrvSrvDbaUmovmeActivityhistory key;
  key.SetId(id);  // as the row is keyed: trimmed and cut to the column
  return VisitHistoryReader().Exists(key.GetId());
}

// Only the two order activities reach the intake. Any other answers true with nothing recorded, so
// it is not reported as a failure.
bool TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ProcessActivityHistory(const TActivityHistory& history) {
  TOrvanePV record;
  BuildOrvanePV(history, record);
  switch (history.TypeActivity) {
    case TuMovMeActivity::acPedidoVenda: return PlaceOrder(record, false);
    case TuMovMeActivity::acPedidoVendaCliente: return PlaceOrder(record, true);
    default: return true;
  }
}

// Checks run from the visit to the quote: the agent's scope, whether the visit was imported
// before, the customer, then the quote itself. False means nothing was recorded. Visits refused by
// their own data are also set aside, while the others can be tried again. The calls work on a
// copy, so the caller's visit stays as built.
bool TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::PlaceOrder(const TOrvanePV& visit, bool newCustomer) {
  // The environment user's order, on the lists his agent is given, like an
  // order of any other road; one that is not is set aside for the run.
  TOrvanePV record = visit;
  if (const auto refused = TuMovMeOrderScope(FCodigoUsuario, FCodigoVendedor, FUsuarioTabelas).Check(record.PedidoVenda)) {
    SaveErrorLog("Histórico " + record.PedidoVenda.Id + ": orçamento não gravado: " + *refused);
    SetActivityHistoryAside(record.PedidoVenda.Id);
    return false;
  }
  // Asked before any customer or quote is made, so a visit that the platform lists again goes to
  // RelistedQuote and does not become a second quote.
  if (IsActivityHistoryImported(record.PedidoVenda.Id)) return PlaceRelistedOrder(record);
  // For a known customer this is the code that ExportCustomer gave the service local as
  // alternative identifier, read back from the visit by BuildOrvanePV.
  std::int32_t customer = record.PedidoVenda.CodigoCliente;
  if (newCustomer) {
    // no document finds no one: a visit without one never takes another's customer
    const std::string& document = record.PedidoVenda.ClienteNovo.CpfCnpj;
    // The document is looked up before anything is created, so a visit marked as a new customer
    // still lands on the existing record when its CPF or CNPJ is already known.
    customer = TOrvLibCmmFuncoes::ToOnlyNumber(document).empty() ? 0 : FIntake.CustomerByCpfCnpj(document);
    if (customer <= 0) {
      // its own data refuses it: set aside for the run
      if (const std::string refusal = NewCustomerDocumentRefusal(document);
          !refusal.empty()) {
        SaveErrorLog("Histórico " + record.PedidoVenda.Id + ": cliente não cadastrado: " + refusal);
        SetActivityHistoryAside(record.PedidoVenda.Id);
        return false;
      }
      // Reached only when the lookup found no one and the document itself is acceptable.
      customer = FIntake.NewCustomer(record);
    }
    // No customer, no quote: the history waits for the next pass.
    if (customer <= 0) {
      SaveErrorLog("Histórico " + record.PedidoVenda.Id + ": cliente não cadastrado");
      return false;
    }
  }
  std::string message;
  bool definitive = false;
  const std::int32_t quote =
      FIntake.NewQuote(record, IsSalvarOrcamento(), customer, FEnviarEmailPedido, message, definitive);
  // A quote number is not the only sign of success. If the history row exists after the call, the
  // visit was recorded, and reporting a failure would have it tried again.
  if (quote > 0 || IsActivityHistoryImported(record.PedidoVenda.Id)) return true;
  SaveErrorLog("Histórico " + record.PedidoVenda.Id + ": orçamento não gravado: " + message);
  // refused by its own data: set aside for the run, a failure that may pass is tried again
  if (definitive) SetActivityHistoryAside(record.PedidoVenda.Id);
  return false;
}

// Handles a visit already imported that the platform lists once more. The intake's message has two
// readings: with success it is a note on what changed since, logged while the visit counts as
// done; with failure it is the reason.
bool TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::PlaceRelistedOrder(const TOrvanePV& record) {
  const std::string& id = record.PedidoVenda.Id;
  std::string message;
  bool definitive = false;
  if (FIntake.RelistedQuote(record, message, definitive)) {
    if (!message.empty()) SaveErrorLog("Histórico " + id + " mudou no uMov.me depois de importado: " + message);
    return true;
  }
  SaveErrorLog("Histórico " + id + ": orçamento não gravado de novo: " + message);
  if (definitive) SetActivityHistoryAside(id);
  return false;
}

// Flattens sections, items and fields into the order record. A section is recognised by its
// alternative identifier, others are ignored, and a field name is matched only within its own
// section. Where a field appears twice, the later value stays.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::BuildOrvanePV(const TActivityHistory& h,
                                                                         TOrvanePV& r) const {
  // Clears the record first, so fields the visit does not carry hold their defaults and nothing of
  // an earlier visit.
  r = {};
  auto& pv = r.PedidoVenda;
  const auto& agent = h.Schedule.Agent;
  r.Usuario.Login = agent.Login;
  r.Usuario.AgentId = GetAgentId();
  pv.Id = h.Id;
  pv.CodigoCliente = XmlToInt(h.Schedule.ServiceLocal.AlternativeIdentifier);
  pv.CodigoVendedor = XmlToInt(agent.AlternativeIdentifier);
  pv.NomeVendedor = UpperCase(agent.Name);
  // Taken from the place visited; for a new customer, the OrvPVRazaoSocial field further down
  // replaces it with the name typed in the visit.
  pv.NomeCliente = UpperCase(h.Schedule.ServiceLocal.CorporateName);
  auto& c = pv.ClienteNovo;
  for (const auto& section : h.Sections) {
    const std::string& kind = section.AlternativeIdentifier;
    if (kind == "ORVPRODUTOS") {
      // Each item becomes one order line, with its product code taken from the alternative
      // identifier that ExportProduct gave it.
      for (const auto& item : section.Items) {
        TOrvAdmPedidosVendaItens line;
        line.CodigoProduto = item.AlternativeIdentifier;
        line.DescricaoProduto = item.Description;
        line.UnidadeProduto = item.CustomField1;
        // A field missing from the item counts as 0.0. FindField's pointer leads into the item,
        // which outlives the call.
        auto value = [&](const char* name) {
          const TField* f = FindField(item, name);
          return f ? XmlToFloat(f->FieldHistory.Value) : 0.0;
        };
        line.ValorUnitario = value("OrvPVValorUnitario");
        line.Quantidade = value("OrvPVProdQtde");
        line.ValorTotal = value("OrvPVValorTotal");
        line.PercentualDescontoItem = value("OrvPVPercDescontoProduto");
        line.ValorDescontoItem = value("OrvPVValorDescontoProduto");
        line.ValorTotalLiquido = value("OrvPVTotalProdutoLiquido");
        pv.Produtos.push_back(line);
      }
      continue;
    }
    if (kind != "ORVPEDIDO" && kind != "ORVFECHAMENTO" && kind != "ORVCLIENTE") continue;
    for (const auto& item : section.Items) {
      for (const auto& f : item.Fields) {
        const std::string& n = f.AlternativeIdentifier;
        const std::string& v = f.FieldHistory.Value;
        if (kind == "ORVPEDIDO") {
          if (n == "OrvPVTabelaPreco") pv.TabelaPreco = XmlToInt(v);
          else if (n == "OrvPVDiasEntrega") pv.DiasEntrega = XmlToInt(v);
          else if (n == "OrvPVDataEmissao") pv.DataEmissao = XmlToDate(v);
          else if (n == "OrvPVFilial") pv.CodigoFilial = XmlToInt(v);
        } else if (kind == "ORVFECHAMENTO") {
          if (n == "OrvPVTotalProdutos") pv.TotalProdutos = XmlToFloat(v);
          else if (n == "OrvPVPercDesconto") pv.PercentualDesconto = XmlToFloat(v);
          else if (n == "OrvPVValorDesconto") pv.ValorDesconto = XmlToFloat(v);
          else if (n == "OrvPVTotalDescProduto") pv.ValorDescontoProdutos = XmlToFloat(v);
          else if (n == "OrvPVTotalPedido") pv.TotalPedido = XmlToFloat(v);
          else if (n == "OrvPVCondPgto") pv.CodigoCondPgto = XmlToInt(v);
          else if (n == "OrvPVTipoCobranca") pv.CodigoTipoCobranca = v;
          else if (n == "OrvPVAlteraDadosCliente") pv.AlteracaDadosClientes = v;
          else if (n == "OrvPVObservacoes") pv.Observacoes = UpperCase(v);
        } else {
          if (n == "OrvPVTipoPessoa") c.TipoPessoa = v;
          else if (n == "OrvPVCnpj") c.CpfCnpj = v;
          else if (n == "OrvPVIERG") c.IERG = UpperCase(v);
          else if (n == "OrvPVIM") c.IMTit = UpperCase(v);
          else if (n == "OrvPVFantasia") c.Fantasia = UpperCase(v);
          else if (n == "OrvPVRazaoSocial") c.RazaoSocial = pv.NomeCliente = UpperCase(v);
          else if (n == "OrvPVDDDFone") c.Telefone.DDD = v;
          else if (n == "OrvPVTelefone") c.Telefone.Numero = v;
          else if (n == "OrvPVDDDFax") c.Fax.DDD = v;
          else if (n == "OrvPVFax") c.Fax.Numero = v;
          else if (n == "OrvPVDDDCelular") c.Celular.DDD = v;
          else if (n == "OrvPVCelular") c.Celular.Numero = v;
          else if (n == "OrvPVLogradouro") c.Endereco.Logradouro = UpperCase(v);
          else if (n == "OrvPVLogradNumero") c.Endereco.Numero = UpperCase(v);
          else if (n == "OrvPVLogradCompl") c.Endereco.Complemento = UpperCase(v);
          else if (n == "OrvPVBairro") c.Endereco.Bairro = UpperCase(v);
          else if (n == "OrvPVCidade") c.Endereco.Cidade = UpperCase(v);
          else if (n == "OrvPVUF") c.Endereco.UF = UpperCase(v);
          else if (n == "OrvPVCEP") c.Endereco.CEP = v;
          else if (n == "OrvPVEmail") c.Email = LowerCase(v);
          else if (n == "OrvPVContato") c.Contato = UpperCase(v);
        }
      }
    }
    // Waits until the whole section has been read, because the kind of person and the document are
    // separate fields that can come in either order, and the kind decides between CPF and CNPJ.
    // Any other kind leaves the document as typed.
    if (kind == "ORVCLIENTE") {
      if (c.TipoPessoa == "F") c.CpfCnpj = TOrvLibCmmFuncoes::ToCpf(c.CpfCnpj);
      else if (c.TipoPessoa == "J") c.CpfCnpj = TOrvLibCmmFuncoes::ToCnpj(c.CpfCnpj);
      c.Endereco.CEP = TOrvLibCmmFuncoes::ToCep(XmlToInt(c.Endereco.CEP));
    }
  }
  // Sized up front so that each point keeps the index it had in the history. A point without an id
  // is skipped, yet its place stays, filled with defaults.
  pv.GPS.resize(h.GeoCoordinates.size());
  for (std::size_t j = 0; j < h.GeoCoordinates.size(); ++j) {
    const auto& g = h.GeoCoordinates[j];
    if (g.Id.empty()) continue;
    auto& out = pv.GPS[j];
    out.Id = g.Id;
    // The single space puts the hour at position 11, behind the ten characters of yyyy-mm-dd,
    // which is where XmlToDateTime looks for it.
    out.DataHora = XmlToDateTime(g.Date + " " + g.Hour);
    out.Latitude = XmlToFloat(g.Latitude);
    out.Longitude = XmlToFloat(g.Longitude);
    out.TypeGeo = TypeGeoToCode(g.TypeGeo);
    out.Observation = g.Observation;
    out.Provider = g.Provider;
    out.WithGps = g.WithGps == "true";
    out.GpsEnabled = g.GpsEnabled == "true";
    out.NetworkEnabled = g.NetworkEnabled == "true";
  }
}

// ---------------------------------------------------------------- export

void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::AfterActivityHistories() {
  ExportCustomers();
  ExportProducts();
}

// Makes sure that classifications, types and the third dimension exist on the platform and keeps
// their XML for the service locals. ClassificationXml, TypeXml and Dimension3Xml pick entries by
// position, so the order of the rows here must match their indexes.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::Register() {
  struct Kind {
    std::vector<std::string>* list;
    std::vector<std::pair<const char*, const char*>> rows;
    std::unique_ptr<TuMovMeUmvServiceLocalKind> (*make)();
  };
  const Kind kinds[] = {
      {&FListServLocClass,
       {{"Ativo", "1"}, {"Inativo", "2"}, {"Com Restrições", "3"}, {"Sem Atividade", "4"}, {"Bloqueado", "5"}},
       [] { return std::unique_ptr<TuMovMeUmvServiceLocalKind>(new TuMovMeUmvServiceLocalClassification); }},
      {&FListServLocType,
       {{"Física", "F"}, {"Jurídica", "J"}, {"Exterior", "E"}},
       [] { return std::unique_ptr<TuMovMeUmvServiceLocalKind>(new TuMovMeUmvServiceLocalType); }},
      {&FListServLoc3D,
       {{"Clientes", "CLIENTES"}},
       [] { return std::unique_ptr<TuMovMeUmvServiceLocalKind>(new TuMovMeUmvServiceLocallocal3Dimension); }},
  };
  for (const auto& kind : kinds) {
    // Emptied before filling, so a second run does not append to the first and shift the
    // positions.
    kind.list->clear();
    for (const auto& [description, alt] : kind.rows) {
      auto resource = kind.make();
      CopyAccountTo(*resource);
      resource->SetDescription(description);
      resource->SetAlternativeIdentifier(alt);
      resource->SetActive(true);
      // Posts only what the lookup did not find, then sets the new id before GetXml is taken, so
      // the stored XML can carry it.
      if (!resource->LoadAlternativeIdentifier()) resource->SetId(XmlToInt64(resource->Post().ResourceId));
      kind.list->push_back(resource->GetXml());
    }
  }
  // Set only at the end: if a post throws midway, the flag stays false and the next export starts
  // the registration over.
  FExecutarUmaVez = true;
}

namespace {

// Returns a reference, so the empty answer has to be a static; a temporary would be gone before
// the caller reads it. An index past the end gives that empty text instead of reading outside the
// list.
const std::string& At(const std::vector<std::string>& list, std::size_t i) {
  static const std::string kEmpty;
  return i < list.size() ? list[i] : kEmpty;
}

}  // namespace

std::string TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ClassificationXml(std::string_view code) const {
  const std::string c(Trim(code));
  // The codes 1 to 5 map to positions 0 to 4: "3" gives 2, the entry "Com Restrições". Anything
  // else, such as blank or "12", falls to position 0, "Ativo", as in SituationText.
  const std::size_t i = (c.size() == 1 && c[0] >= '1' && c[0] <= '5') ? static_cast<std::size_t>(c[0] - '1') : 0;
  return At(FListServLocClass, i);
}

std::string TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::TypeXml(std::string_view kind) const {
  const std::string k(Trim(kind));
  // The positions follow Register's rows: F is 0, J is 1 and E is 2. An unknown or blank kind is
  // treated as J.
  return At(FListServLocType, k == "F" ? 0 : k == "E" ? 2 : 1);
}

std::string TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::Dimension3Xml(std::string_view origin) const {
  return Trim(origin) == "CLIENTES" ? At(FListServLoc3D, 0) : std::string();
}

std::string TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::SituationText(std::string_view code) {
  const std::string c(Trim(code));
  if (c == "2") return "Inativo";
  if (c == "3") return "Com Restrições";
  if (c == "4") return "Sem Atividade";
  if (c == "5") return "Bloqueado";
  return "Ativo";
}

// With a seller code the customer alone identifies the task. Without one the user goes in front,
// so user 7 and customer 120 give "7-120", and two such users keep separate tasks for the same
// customer. ExportCustomer uses this form both to find the old task and to make the new one, so a
// change here would lose sight of the existing ones.
std::string TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ScheduleAlternativeIdentifier(
    std::int32_t customer) const {
  if (FCodigoVendedor >= 1) return std::to_string(customer);
  return std::to_string(FCodigoUsuario) + "-" + std::to_string(customer);
}

namespace {

// Stamps the export row of a customer and user: updated when it exists, inserted otherwise.
void SaveCustomerRow(TOrvSrvDbaUmovmeClientes& row) {
  row.SetDataAtualizacao(Now());
  // The lookup runs on an object of its own, so row keeps the ids about to be saved, whatever the
  // lookup does to its object.
  TOrvSrvDbaUmovmeClientes probe;
  probe.SetCliente(row.GetCliente());
  probe.SetUsuario(row.GetUsuario());
  const bool ok = probe.Select(false) ? row.Update() : row.Insert();
  if (!ok) throw std::runtime_error("UMOVME_CLIENTES: " + row.GetMensagem());
}

}  // namespace

// Fills what the tasks have in common: account, agent, place, present day and hour, and the
// situation "in the field". The id starts at 0, so a caller that wants to update an existing task
// must run its lookup after this call and before Post.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::InFieldSchedule(TuMovMeUmvSchedule& schedule,
                                                                           TuMovMeActivitiesOrigin origin,
                                                                           const std::string& alt,
                                                                           std::int64_t serviceLocal) const {
  CopyAccountTo(schedule);
  schedule.SetActivitiesOrigin(origin);
  schedule.SetAgent(XmlToInt(GetAgentId()));
  schedule.SetAlternativeIdentifier(alt);
  schedule.SetDate(Date());
  schedule.SetHour(Now());
  schedule.SetId(0);
  schedule.SetServiceLocal(serviceLocal);
  schedule.SetSituation(TuMovMeSituation::stEmCampo);
  schedule.SetRecreateTaskOnPda(true);
}

// Creates a place that stands for no customer, with a manual task of one activity on it. The row
// under the special code and this user marks it as done, so later passes return at once without a
// request.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::EnsureSpecialServiceLocal(std::int32_t code,
                                                                                     const std::string& alt,
                                                                                     const std::string& activity,
                                                                                     const std::string& description,
                                                                                     const TLocalDados& rec) {
  TOrvSrvDbaUmovmeClientes row;
  row.SetCliente(code);
  row.SetUsuario(FCodigoUsuario);
  if (row.Select(false)) return;
  TuMovMeUmvServiceLocal local;
  CopyAccountTo(local);
  local.SetActive(true);
  local.SetDescription(description);
  local.SetId(0);
  local.SetAlternativeIdentifier(alt);
  local.SetAltIdServiceLocalType(rec.LocType);
  local.SetAltIdServiceLocalClassification(rec.LocClass);
  local.SetAltIdServiceLocal3Dimension(rec.Loc3D);
  std::string id;
  // Both tests are needed, since the lookup answers true for a reply without an id. A place found
  // on the platform is reused as it stands; only a missing one is posted.
  if (local.LoadAlternativeIdentifier() && local.GetId() > 0) id = local.GetIdStr();
  else id = local.Post().ResourceId;
  row.SetLocalId(id);
  local.SetId(XmlToInt64(row.GetLocalId()));
  if (!Trim(id).empty()) {
    TuMovMeUmvSchedule schedule;
    InFieldSchedule(schedule, TuMovMeActivitiesOrigin::oaAtividadeManual,
                    std::to_string(code) + "-" + std::to_string(FCodigoUsuario), local.GetId());
    schedule.ActivityRelationship() = {activity};
    // Takes over the id of a task already there, so Post addresses it and does not add a second.
    if (local.GetId() > 0) schedule.LoadAlternativeIdentifier();
    row.SetTarefaId(schedule.Post().ResourceId);
  }
  SaveCustomerRow(row);
}

void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ExportCustomers() {
  // Has to run before rec is built, because the three lookups below read the lists it fills and
  // would give empty text without them.
  if (!FExecutarUmaVez) Register();
  const TLocalDados rec{TypeXml("J"), ClassificationXml("1"), Dimension3Xml("CLIENTES")};
  // The codes 0 and -1 lie outside the real customer codes and give these two places rows of their
  // own in the customer table: one for entering a new customer, one for consulting products.
  EnsureSpecialServiceLocal(0, "0", "ORV000000003", "Inserir Novo Cliente", rec);
  EnsureSpecialServiceLocal(-1, "OrvPVLocalConsultaProdutos", "ORV000000007", "Consulta de Produtos", rec);
  TUMovMedbaListaClientes list;
  list.SetCodigoVendedor(FCodigoVendedor);
  list.SetCodigoUsuario(FCodigoUsuario);
  list.SetImportAll(GetImportAll());
  for (const auto& row : list.GetListCds()) {
    // The stop is looked at between customers, so this check does not break off one whose place is
    // posted but whose task and row are not.
    if (StopRequested()) return;
    ExportCustomer(row);
  }
}

// Posts the customer as a service local, then a task on it, then its sales and receivables texts,
// and saves the row last. The row's ids come from the list and serve as fallback when the platform
// answers none.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ExportCustomer(const TuMovMeRow& data) {
  const auto c = static_cast<std::int32_t>(data.Int("CLIENTE"));
  TOrvSrvDbaUmovmeClientes row;
  row.SetCliente(c);
  row.SetUsuario(FCodigoUsuario);
  const std::string task(Trim(data.Str("UMOVME_TAREFA_ID")));
  std::string localId(Trim(data.Str("UMOVME_LOCAL_ID")));

  TuMovMeUmvServiceLocal local;
  CopyAccountTo(local);
  local.SetActive(true);
  local.SetCorporateName(data.Str("RAZAO_SOCIAL"));
  local.SetAlternativeIdentifier(std::to_string(c));
  local.SetState(data.Str("ENDER_UF"));
  local.SetCity(data.Str("ENDER_NOME_CIDADE"));
  local.SetCountry("");
  // The name is cut to 90 characters so that the code behind it stays visible: with " - [1234]", 9
  // more, it comes to 99.
  local.SetDescription(TrimCut(data.Str("FANTASIA"), 90) + " - [" + std::to_string(c) + "]");
  local.SetGeoCoordinate("");
  local.SetId(XmlToInt64(localId));
  local.SetStreet(data.Str("ENDER_LOGRAD"));
  local.SetZipCode(data.Str("ENDER_CEP"));
  local.SetStreetType(data.Str("TIPO"));
  // Only the digits are kept, as the platform field is a number; an address without any gives 0.
  local.SetStreetNumber(XmlToInt64(TOrvLibCmmFuncoes::ToOnlyNumber(data.Str("ENDER_NUMERO"))));
  local.SetStreetComplement(data.Str("ENDER_COMPLEM"));

  std::string phones;
  TuMovMeDbaUsuarioListas lists;
  for (const auto& p : lists.GetTelefones(c)) {
    const auto area = XmlToInt64(TOrvLibCmmFuncoes::ToOnlyNumber(p.Str("DDD")));
    const auto number = XmlToInt64(TOrvLibCmmFuncoes::ToOnlyNumber(p.Str("TELEFONE")));
    // Origin 1 fills the telephone and origin 3 the cell phone, a later row of the same origin
    // replacing an earlier one. Every origin with a number above 0 also joins the text for the
    // task's observation, as "(11) 5551234".
    if (p.Int("ORIGEM") == 1) {
      local.SetPhoneIdd(0);
      local.SetPhoneStd(area);
      local.SetPhoneNumber(number);
    } else if (p.Int("ORIGEM") == 3) {
      local.SetCellPhoneIdd(55);
      local.SetCellPhoneStd(area);
      local.SetCellPhoneNumber(number);
    }
    if (number > 0) phones += "(" + std::to_string(area) + ") " + std::to_string(number) + "   ";
  }
  local.SetEmail(data.Str("EMAIL"));
  local.SetCityNeighborhood(data.Str("ENDER_BAIRRO"));
  local.SetObservation(data.Str("OBSERVACOES"));
  local.SetAccountable("");
  local.SetRecordComplement(1, data.Str("CNPJ"));
  local.SetRecordComplement(2, data.Str("IE"));
  local.SetRecordComplement(3, data.Str("IM"));
  local.SetRecordComplement(4, data.Str("CONTATO"));
  local.SetAltIdServiceLocalType(TypeXml(data.Str("PESSOA")));
  local.SetAltIdServiceLocalClassification(ClassificationXml(data.Str("CLIENTE_SITUACAO")));
  local.SetAltIdServiceLocal3Dimension(Dimension3Xml("CLIENTES"));
  local.SetRecordValue(1, data.Float("LIMITE_TOTAL"));
  local.SetRecordValue(2, data.Float("LIMITE_UTILIZADO"));
  // What is left of the credit limit: with a total of 1000 and 250 used, 750.
  local.SetRecordValue(3, local.GetRecordValue(1) - local.GetRecordValue(2));

  // The answer is ignored on purpose of the id alone: the lookup replaces the stored id with the
  // platform's, or with 0 when there is no answer, and Post then addresses that record or none.
  local.LoadAlternativeIdentifier();
  row.SetLocalId(local.Post().ResourceId);
  local.SetId(XmlToInt64(row.GetLocalId()));
  // GetIdStr turns an id of 0 into empty text, so a failed post shows up as an empty localId
  // below.
  localId = local.GetIdStr();

  if (!localId.empty()) {
    // The marker stands in for a line break because NormalizeXmlText drops real ones and turns
    // "[char13]" into a carriage return afterwards.
    std::string observation = "Situação: " + SituationText(data.Str("CLIENTE_SITUACAO")) + "[char13]";
    if (!Trim(phones).empty()) observation += "  Telefone(s): " + std::string(Trim(phones)) + "[char13]";
    if (GetImportAll()) {
      TuMovMeUmvSchedule old;
      CopyAccountTo(old);
      old.SetAlternativeIdentifier(ScheduleAlternativeIdentifier(c));
      // In a full import the old task is cancelled and the new one keeps id 0, so it is made
      // afresh. In a normal pass the task still in the field is looked up further down and
      // updated.
      if (old.LoadAlternativeIdentifier()) old.Cancel();
    }
    TuMovMeUmvSchedule schedule;
    InFieldSchedule(schedule, TuMovMeActivitiesOrigin::oaAtividadePadrao, ScheduleAlternativeIdentifier(c),
                    local.GetId());
    schedule.SetObservation(observation);
    schedule.SetCustomField(1, "");
    if (!GetImportAll()) schedule.LoadAlternativeId_Schedule();
    row.SetTarefaId(schedule.Post().ResourceId);
  } else {
    // With no place to attach a task to, the task id from the list is kept, so saving the row does
    // not wipe it.
    row.SetTarefaId(task);
  }

  TUMovMedbaListaClientes texts;
  texts.SetCodigoVendedor(FCodigoVendedor);
  texts.SetCodigoUsuario(FCodigoUsuario);
  const std::string sales = texts.GetVendasXml(c);
  PostCustomField(TuMovMeEntity::etLocal, {{sales, sales}}, "OrvPVClienteTotalVenda", localId);
  const std::string pending = texts.GetReceberPendentesXml(c);
  PostCustomField(TuMovMeEntity::etLocal, {{pending, pending}}, "OrvPVClienteReceberPendente", localId);

  if (FAtualizarContasReceber) {
    const auto period = texts.GetReceberPeriodo(c);
    if (!period.empty()) {
      const std::string late = Money(period[0].Float("TOTAL_ATRASO"));
      const std::string total = Money(period[0].Float("TOTAL_RECEBER"));
      PostCustomField(TuMovMeEntity::etLocal, {{late, late}}, "OrvPVLocalReceberAtraso", localId);
      PostCustomField(TuMovMeEntity::etLocal, {{total, total}}, "OrvPVLocalReceberTotal", localId);
    }
    TListCFV monthly, entries;
    double sum = 0;
    const std::string current = FormatDateTime("mm/yyyy", Date());
    for (const auto& m : texts.GetReceberResumoMensal(c)) {
      const std::string period = m.Str("PERIODO");
      const std::string reference(Trim(m.Str("REFERENCIA")));
      const double value = m.Float("VALOR");
      monthly.push_back({period, reference + ":  " + Money(value)});
      sum += value;
      // From the second month on, a running balance follows each month, except for the current
      // one. Months of 100 and 50 give "100", then "50" and a balance of 150. The "A" in front of
      // the period gives the balance a key of its own, apart from the month's.
      if (monthly.size() > 1 && current != reference)
        monthly.push_back({"A" + period, "SALDO EM \"" + reference + "\": " + Money(sum)});
      entries.push_back(
          {period, std::string(Trim(m.Str("TITULOS"))) + "[char13]" + "TOTAL " + reference + ":  " + Money(value)});
    }
    PostCustomField(TuMovMeEntity::etLocal, monthly, "OrvPVLocalReceberMensal", localId);
    PostCustomField(TuMovMeEntity::etLocal, entries, "OrvPVLocalReceberLcto", localId);
  }
  // Saved last, so an exception in any post above leaves the row and its time stamp as they were.
  SaveCustomerRow(row);
}

void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ExportProducts() {
  TUMovMedbaListaProdutos list;
  list.SetImportAll(GetImportAll());
  const auto rows = list.GetListCds();
  // Leaves before the three lookups below, sparing their requests when no product is due.
  if (rows.empty()) return;
  // Looked up once and shared by all products of the pass. One that is not found has Id 0 and
  // empty fields.
  TFieldBase group, categoryPA, categoryRV;
  LoadFieldBase("subGroup", "OrvPVGrupo", group);
  LoadFieldBase("itemCategory", "OrvPVPA", categoryPA);
  LoadFieldBase("itemCategory", "OrvPVRV", categoryRV);
  for (const auto& row : rows) {
    if (StopRequested()) return;
    ExportProduct(row, group, categoryPA, categoryRV);
  }
}

// Posts the item first, since prices, sizes, stock and maximum discount are custom fields that
// hang on the id it returns. An inactive product is posted without description or fields, and its
// row is saved all the same.
void TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo::ExportProduct(const TuMovMeRow& data,
                                                                         const TFieldBase& group,
                                                                         const TFieldBase& categoryPA,
                                                                         const TFieldBase& categoryRV) {
  const std::string p(Trim(data.Str("PRODUTO")));
  const bool active = Trim(data.Str("ATIVO")) == "S";
  // Starts from the ids already stored, so a list not sent this time, because it is empty or the
  // product is inactive, keeps its id in the row.
  std::string table(Trim(data.Str("TABELA_ID"))), sizes(Trim(data.Str("TAMANHOS_ID"))),
      stock(Trim(data.Str("ESTOQUE_ID"))), discount(Trim(data.Str("DESC_MAXIMO_ID")));
  std::string category;

  TuMovMeUmvItem item;
  CopyAccountTo(item);
  item.SetId(0);
  const std::string type(Trim(data.Str("TIPO")));
  if (type == "PA" || type == "RV") {
    const TFieldBase& cat = type == "PA" ? categoryPA : categoryRV;
    item.SetItemCategory(cat);
    category = std::to_string(cat.Id);
  }
  item.SetSubGroup(group);
  item.SetActive(active);
  item.SetAlternativeIdentifier(p);
  if (active) {
    item.SetDescription(TrimCut(data.Str("DESCRICAO"), 100));
    // The order of the columns is the contract: UNIDADE goes to custom field 1, which
    // BuildOrvanePV reads back as the product's unit, and the rest follow up to 6.
    int n = 1;
    for (const char* column : {"UNIDADE", "DESCRICAO_GRADE", "MARCA", "REFERENCIA", "CODIGO_ORIGINAL",
                               "DESCRICAO_COLECAO"})
      item.SetCustomField(n++, data.Str(column));
  }
  // Comes after the alternative identifier is set and before Post, so an item already on the
  // platform is posted under its own id.
  item.LoadAlternativeIdentifier();
  const std::string itemId = item.Post().ResourceId;
  // A failed post leaves the row unstamped: the product goes again next pass.
  if (Trim(itemId).empty()) return;

  if (active) {
    if (!FUsuarioTabelas.empty()) {
      TListCFV values;
      for (const auto& r : FIntake.ProductPrices(p))
        values.push_back({r.Str("TABELA"), FormatFloat("0.00", r.Float("VALOR"))});
      if (!values.empty()) table = PostCustomField(TuMovMeEntity::etItem, values, "OrvPVItemTabelaPreco", itemId);
    }
    if (Trim(data.Str("GRADE")) == "S") {
      const auto values = Values(FIntake.ProductSizes(p), "GRADE", "TAMANHO");
      if (!values.empty()) sizes = PostCustomField(TuMovMeEntity::etItem, values, "OrvPVItemTamanhos", itemId);
    }
    {
      TListCFV values;
      // Stock is asked for this user and sent as one entry per branch, with up to three decimals.
      for (const auto& r : FIntake.ProductStock(p, FCodigoUsuario))
        values.push_back({r.Str("CODIGO_FILIAL"), FormatFloat("0.###", r.Float("SALDO_ESTOQUE"))});
      if (!values.empty()) stock = PostCustomField(TuMovMeEntity::etItem, values, "OrvPVItemSaldoEstoque", itemId);
    }
    const std::string maxDiscount(Trim(data.Str("DESCONTO_MAXIMO")));
    discount = PostCustomField(TuMovMeEntity::etItem, {{maxDiscount, maxDiscount}}, "OrvPVPercDescontoMaximo", itemId);
    if (FAtualizaProdutos.UltimoPrecoCliente) {
      TUMovMedbaListaProdutos last;
      TListCFV values;
      for (const auto& r : last.GetUltPedVlr(p))
        values.push_back({r.Str("CODIGO_CLIENTE"), "Ped: " + r.Str("CODIGO_PEDIDO") + "  Emis: " +
                                                       r.Str("EMISSAO_PEDIDO") + "  Valor: " +
                                                       FormatFloat("0.00", r.Float("VALOR_UNITARIO"))});
      if (!values.empty()) PostCustomField(TuMovMeEntity::etItem, values, "OrvPVItemUltimoPedido", itemId);
    }
  }

  TOrvSrvDbaUmovmeProdutos row;
  row.SetProduto(p);
  const bool exists = row.Select(false);
  // The key is set once more after the lookup, so the write below is keyed by p whatever Select
  // left in the row.
  row.SetProduto(p);
  row.SetItemId(itemId);
  row.SetGrupoId(std::to_string(group.Id));
  row.SetCategoriaId(category);
  row.SetTabelaId(table);
  row.SetTamanhosId(sizes);
  row.SetEstoqueId(stock);
  row.SetDescMaximoId(discount);
  row.SetDataAtualizacao(Now());
  // A row that cannot be saved ends the export with an exception instead of passing silently,
  // since the platform's ids would otherwise be lost.
  if (!(exists ? row.Update() : row.Insert())) throw std::runtime_error("UMOVME_PRODUTOS: " + row.GetMensagem());
}

}  // namespace orv
