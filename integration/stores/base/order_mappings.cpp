// What a platform order names that the ERP maps to its own codes: the
// payment form to a charge type, the status to a quote status. An order is
// written whatever the mapping finds; what it did not map is told once a
// run, with where to map it.
#include <stdexcept>
#include <string>

#include "base/factory_integration_base.h"
#include "base/lookup_statements.h"
#include "queries/qry_integration_order_status.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
using namespace lookupstatements;

namespace {

std::string Quoted(const std::string& AText) { return "\"" + AText + "\""; }

}  // namespace

std::string TOrvFactoryIntegrationBase::PaymentChargeType(const std::string& AForm, TMappedOrder& AOrder,
                                                          std::int32_t ACompany) {
  const std::string form = TrimText(AForm);
  if (form.empty()) return {};
  const std::int32_t company = ACompany > 0 ? ACompany : static_cast<std::int32_t>(FAuth->CompanyID);
  const std::string charge =
      PassRead<std::string>("charge|" + std::to_string(company) + "|" + form, [&] {
        auto q = TOrvDBQueryBase::Create<TOrvQryIntegrationPaymentsForms>(GetConnection());
        q->SetCODIGO_FILIAL(company);
        q->SetENVIRONMENT(FAuth->EnviromentID);
        q->SetFORMA_PGTO_ID(form);
        return FoundRow(*q) ? q->GetTIPO_COBRANCA() : std::string();
      });
  AOrder.paymentForms.push_back({form, charge, "INTEGRACOES_FORMAS_PGTOS", company});
  return charge;
}

void TOrvFactoryIntegrationBase::TellUnmapped(const TMappedOrder& AOrder) {
  const std::string& label = AOrder.label;
  const std::string environment = std::to_string(FAuth->EnviromentID);
  const std::string status = TrimText(AOrder.order->StatusID);
  if (const auto saving = QuoteSavingShared(); saving && !status.empty()) {
    const auto company = static_cast<std::int32_t>(FAuth->CompanyID);
    std::int32_t mapped = 1;
    try {
      mapped = PassRead<std::int32_t>("status|" + status,
                                      [&] { return saving->QuoteStatusOf(company, FAuth->EnviromentID, status); });
    } catch (const std::exception&) {
      // (the status's own write says why it failed)
    }
    const std::string& description = AOrder.order->StatusDescription;
    if (mapped <= 0)
      LogRefusedOrder("-1", label,
                      "MessageRet:  Pedido Nº " + label + ": o status " + Quoted(status) +
                          (TrimText(description).empty() || description == status ? std::string()
                                                                                   : " (" + TrimText(description) + ")") +
                          " da plataforma não tem status do orçamento em INTEGRACAO_ORCAMENTO_STATUS (FILIAL " +
                          std::to_string(company) + ", ENVIRONMENT " + environment + ", STATUS_ID " +
                          SqlQuoted(status) +
                          "); o orçamento fica sem esse status até que seja mapeado. Para mapeá-lo, informe o "
                          "status do orçamento em INTEGRACAO_ORCAMENTO_STATUS.STATUS_ORCAMENTO: em até 10 minutos "
                          "ele é gravado no orçamento, se o status do orçamento no ERP não tiver mudado até lá");
  }
  for (const TMappedOrder::TPaymentForm& p : AOrder.paymentForms) {
    const std::string charge = TrimText(p.charge);
    const std::string where = " (FILIAL " + std::to_string(p.company) + ", ENVIRONMENT " + environment +
                              ", FORMA_PGTO_ID " + SqlQuoted(p.form) + ")";
    const std::string head = "MessageRet:  Pedido Nº " + label + ": a forma de pagamento " + Quoted(p.form);
    if (charge.empty()) {
      LogRefusedOrder("-1", label,
                      head + " da plataforma não tem tipo de cobrança em " + p.table + where +
                          "; o orçamento foi gravado sem o tipo de cobrança (TIPO_DOC). Para mapeá-la, informe em " +
                          p.table + ".TIPO_COBRANCA o código do tipo de cobrança (DOCUMENTOS.CODIGO)");
      continue;
    }
    // (a charge type the ERP lacks is told; one that cannot be read is not)
    bool known = true;
    try {
      known = PassRead<bool>("documentos|" + charge, [&] {
        bool found = false;
        SelectFirstRow("select D.CODIGO from DOCUMENTOS D where D.CODIGO = " + SqlQuoted(charge),
                       [&](TOrvQuery&) { found = true; });
        return found;
      });
    } catch (const std::exception&) {
    }
    if (!known)
      LogRefusedOrder("-1", label,
                      head + " da plataforma está mapeada em " + p.table + where + " para o tipo de cobrança " + Quoted(charge) +
                          ", que não existe em DOCUMENTOS; o orçamento foi gravado com TIPO_DOC " + Quoted(charge) +
                          ". Corrija " + p.table + ".TIPO_COBRANCA ou cadastre o tipo em DOCUMENTOS");
  }
}

}  // namespace orv
