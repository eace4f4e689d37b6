// The quote e-mail: the branch's template filled with the quote, saved as an
// HTML file in the e-mail folder and sent in the background.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "background_runner.h"
#include "dao_adm_config_geral.h"
#include "dao_adm_sales_order.h"
#include "dao_adm_send_mail.h"
#include "db_query_base.h"
#include "format_settings.h"
#include "html_template.h"
#include "lib_system.h"
#include "mail_format.h"
#include "qry_budget_lookups.h"
#include "qry_user.h"
#include "text_utils.h"

namespace orv {
namespace {

// Fills a branch's HTML template with one quote and hands the result to a background job for
// mailing. SendEmail is the entry point: it guards SendEmailInternal, which has BuildEmail collect
// the data, saves the page and then posts the job. BuildEmail reads the user's address, the quote
// and, through BuildItemRows, the items with their photos and sizes. The filled page travels as an
// attachment, while the message body is a separate text from the configuration. The page must be
// on disk before the job is posted, because the sender is given only its path.
constexpr const char* kMoney = "R$ ###,###,##0.00";

// The picture's bytes go into the page itself, so the saved HTML needs no image file beside it.
// The type is fixed as jpg, whatever the bytes hold.
std::string JpgDataUri(std::string_view bytes) {
  return "data:image/jpg;base64," + email::EncodeBase64Lines(bytes);
}

// The rows of the quote's items, with each product's photo and size table.
struct ItemRows {
  std::string Html;
  std::int32_t Count = 0;
  // A sum of quantities, not of money; the money sum is TotalItem.
  double TotalAmount = 0;
  double TotalItem = 0;
};

// Runs one photo query and one size query for each item. If the item query does not open, the
// result is empty HTML with zero totals, which BuildEmail still puts in the page.
ItemRows BuildItemRows(TOrvConnection& conn, std::int32_t budgetID) {
  ItemRows rows;
  auto items = TOrvDBQueryBase::Create<TOrvQryBudgetItems>(conn);
  items->SetBUDGETID(budgetID);
  if (!items->Open()) return rows;
  std::ostringstream out;
  items->Next([&] {
    std::string image;
    auto img = TOrvDBQueryBase::Create<TOrvQryItemImageMain>(conn);
    img->SetCODIGO_PRODUTO(items->GetCODIGO_PRODUTO());
    // An item without a photo keeps its image cell with an empty source, so the columns of the
    // table stay aligned.
    if (img->Open()) image = JpgDataUri(img->GetFOTO());

    out << "<tr>\r\n";
    out << "  <td class=\"orv-table-col-img\"><img src=\"" << image << "\"></td>\r\n";
    out << "  <td class=\"orv-table-col-produto\">" << email::HtmlText(items->GetCODIGO_PRODUTO()) << "</td>\r\n";
    out << "  <td class=\"orv-table-col-descr\">" << email::HtmlText(items->GetDESCRICAO_PRODUTO()) << "\r\n";

    auto sizes = TOrvDBQueryBase::Create<TOrvQryBudgetItemsVariations>(conn);
    sizes->SetBUDGETID(budgetID);
    sizes->SetBUDGETITEMID(items->GetORC_CORP_ID());
    if (sizes->Open()) {
      std::string th;
      std::string td;
      int count = 0;
      // Headings and quantities are collected in the same pass, so each size stays above its own
      // quantity when the two rows are written out below.
      sizes->Next([&] {
        th += "<th>" + email::HtmlText(sizes->GetTAMANHO()) + "</th>\r\n";
        td += "<td>" + FormatFloat("0.####", sizes->GetQTDE()) + "</td>\r\n";
        ++count;
      });
      out << "    <div>\r\n";
      // The width grows by 25 px per size: four sizes give a table 100 px wide.
      out << "      <table class=\"orv-table-tamanhos\" style=\"width:" << 25 * count << "px; height:40px;\">\r\n";
      out << "        <tr>\r\n";
      out << "          " << th << "\r\n";
      out << "        </tr>\r\n";
      out << "        <tr>\r\n";
      out << "          " << td << "\r\n";
      out << "        </tr>\r\n";
      out << "      </table>\r\n";
      out << "    </div>\r\n";
    }
    out << "  </td>\r\n";
    out << "  <td class=\"orv-table-col-un\">" << email::HtmlText(items->GetUNIDADE_PRODUTO()) << "</td>\r\n";
    out << "  <td class=\"orv-table-col-qtde\">" << FormatFloat("0.####", items->GetQTDE()) << "</td>\r\n";
    // Unit prices show two to four decimals, as 1.5 needs two and 1.2345 needs four; the row total
    // is held to two.
    out << "  <td class=\"orv-table-col-vlr-unit\">" << FormatFloat("###,###,##0.00##", items->GetVALOR_UNITARIO())
        << "</td>\r\n";
    out << "  <td class=\"orv-table-col-vlr-total\">" << FormatFloat("###,###,##0.00", items->GetTOTAL_PRODUTO())
        << "</td>\r\n";
    out << "</tr>\r\n";
    // The totals are summed from the same rows that are printed, so the counts in the page agree
    // with its table.
    ++rows.Count;
    rows.TotalItem += items->GetTOTAL_PRODUTO();
    rows.TotalAmount += items->GetQTDE();
  });
  rows.Html = out.str();
  return rows;
}

// Gives the half of the month instead of the day: day 15 is still "1ª", day 16 is already "2ª".
std::string DeliveryText(TDateTime delivery) {
  const DateTimeParts parts = DecodeDateTime(delivery);
  return std::string(parts.day <= 15 ? "1ª" : "2ª") + " Quinzena de " + FormatDateTime("mm/yyyy", delivery);
}

}  // namespace

std::string StoreLogoBase64(std::int32_t AStoreID) {
  // The store number is padded to six digits, so store 7 reads StoreLogo000007.jpg. If the file
  // cannot be opened the result is an empty string, not an error.
  const std::string file =
      TOrvLibSystem::PathImagesStores() + "/StoreLogo" + FormatFloat("000000", AStoreID) + ".jpg";
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return JpgDataUri(bytes.str());
}

std::string TOrvDAOAdmSalesOrder::GetDocBaseEmail(std::int32_t ACompanyID, std::int32_t AMailSourceID) {
  return TORVCfgAdm::DocBasMail(Connection(), ACompanyID, AMailSourceID);
}

TOrvDAOAdmSalesOrder::TQuoteEmail TOrvDAOAdmSalesOrder::BuildEmail(std::int32_t ASalesOrderID) {
  TQuoteEmail mail;
  // An id that does not fit 32 bits would be cut by the cast below and could match another user,
  // so the lookup is skipped and no user address is set.
  if (std::in_range<std::int32_t>(UserCurrentID())) {
    auto user = TOrvDBQueryBase::Create<TOrvQryUser>(Connection());
    user->SetUSR_ID(static_cast<std::int32_t>(UserCurrentID()));
    if (user->Open()) mail.UserEmail = user->GetUSR_EMAIL();
  }

  auto qry = TOrvDBQueryBase::Create<TOrvQryBudget>(Connection());
  qry->SetBUDGETID(ASalesOrderID);
  if (qry->Open()) {
    const TOrvQryBudget& q = *qry;
    mail.CompanyID = q.GetCODIGO_FILIAL();
    mail.CompanyName = q.GetFANTASIA_FILIAL();
    mail.SalesManEmail = q.GetEMAIL_VENDEDOR();
    // Recipients stored on the quote win; the default ones are used only when the quote has none.
    mail.CustomerEmails = q.GetDEST_EMAILS_ORCAMENTO().empty() ? q.GetDEST_EMAILS_PADRAO() : q.GetDEST_EMAILS_ORCAMENTO();

    // Empty notes give an empty [OBS] value, so neither the box nor its "Anotações" heading
    // appears in the page.
    const std::string notes = q.GetOBESERVACOES();
    email::HtmlPlaceholders values = {
        {"[LOGO_FILIAL]", FLogoSource ? FLogoSource(mail.CompanyID) : std::string()},
        {"[CODIGO_PEDIDO]", std::to_string(q.GetPEDIDO())},
        {"[DATA_EMISSAO]", FormatDateTime("dd/mm/yyyy", q.GetEMISSAO())},
        {"[DATA_ENTREGA]", DeliveryText(q.GetENTREGA())},
        {"[FILIAL_FANTASIA]", email::HtmlText(q.GetFANTASIA_FILIAL())},
        {"[FILIAL_ENDERECO_COMPLETO]",
         email::HtmlText(q.GetENDERECO_FILIAL() + ", " + q.GetNUMERO_FILIAL() + " " + q.GetCOMPLEM_FILIAL())},
        {"[FILIAL_ENDERECO_BAIRRO]", email::HtmlText(q.GetBAIRRO_FILIAL())},
        {"[FILIAL_CIDADE_UF]", email::HtmlText(q.GetCIDADE_FILIAL() + "/" + q.GetUF_FILIAL())},
        {"[FILIAL_ENDERECO_CEP]", email::HtmlText(q.GetCEP_FILIAL())},
        {"[FILIAL_TELEFONES]", email::HtmlText(q.GetFONE_FILIAL() + " " + q.GetFAX_FILIAL() + " " + q.GetSAC_FILIAL())},
        {"[FILIAL_EMAILS]", email::HtmlText(q.GetEMAIL_FILIAL())},
        {"[DESTINO_FANTASIA]", email::HtmlText(q.GetFANTASIA_CLIENTE())},
        {"[DESTINO_RAZAO]", email::HtmlText(q.GetNOME_CLIENTE())},
        {"[DESTINO_ENDERECO_COMPLETO]",
         email::HtmlText(q.GetENDERECO_LOGRADOURO() + ", " + q.GetENDERECO_NUMERO() + " " + q.GetENDERECO_COMPLEM())},
        {"[DESTINO_ENDERECO_BAIRRO]", email::HtmlText(q.GetENDERECO_BAIRRO())},
        {"[DESTINO_ENDERECO_CIDADE_UF]", email::HtmlText(q.GetENDERECO_CIDADE() + "/" + q.GetENDERECO_UF())},
        {"[DESTINO_ENDERECO_CEP]", email::HtmlText(q.GetENDERECO_CEP())},
        {"[DESTINO_TELEFONES]", email::HtmlText(q.GetTELEFONE() + " " + q.GetFAX() + " " + q.GetCELULAR())},
        {"[DESTINO_CONTATOS]", email::HtmlText(q.GetCONTATO())},
        {"[COND_PGTOS]", email::HtmlText(q.GetCOND_PGTO())},
        {"[NOME_VENDEDOR]", email::HtmlText(q.GetNOME_VENDEDOR())},
        {"[TIPO_COBRANCA]", email::HtmlText(q.GetCODIGO_TIPO_COBR() + "-" + q.GetDESCRI_TIPO_COBR())},
        {"[TOTAL_PRODUTOS]", FormatFloat(kMoney, q.GetTOTAL_BRUTO())},
        {"[TOTAL_DESCONTO]", FormatFloat(kMoney, q.GetTOTAL_DESCONTO())},
        {"[PERC_DESCONTO]", FormatFloat("0.##%", 0)},
        {"[TOTAL_FRETE]", FormatFloat(kMoney, q.GetTOTAL_FRETE())},
        {"[TOTAL_PEDIDO]", FormatFloat(kMoney, q.GetTOTAL_LIQUIDO())},
        {"[OBS]", notes.empty() ? std::string()
                                : "<br><div class=\"orv-note\"><p><strong>Anotações</strong></p><p>" +
                                      email::HtmlText(notes) + "</p></div>"},
    };
    // The template depends on the quote's branch, so it can be read only after the quote. The 1 is
    // the same mail source that SendEmailInternal sets on the sender.
    const std::string tmpl = GetDocBaseEmail(mail.CompanyID, 1);
    // Everything needed from the quote row has been copied into mail and values by now; do not
    // read q after this.
    qry->Close();

    const ItemRows rows = BuildItemRows(Connection(), ASalesOrderID);
    values["[ITENS_PEDIDO]"] = TrimText(rows.Html);
    values["[NUM_TOTAL_ITENS]"] = std::to_string(rows.Count);
    values["[QTDE_TOTAL_ITENS]"] = FloatToStr(rows.TotalAmount);
    // The average price is money over pieces: 300.00 for 12 pieces gives 25.00. Testing both sums
    // avoids a division by zero and leaves the field blank instead.
    values["[PRECO_MEDIO]"] = rows.TotalItem > 0 && rows.TotalAmount > 0
                                  ? FormatFloat("###,###,##0.00", rows.TotalItem / rows.TotalAmount)
                                  : std::string();
    mail.Html = email::FillPlaceholders(tmpl, values);
  }

  // The name depends only on the quote number, so quote 123 maps to Orc000123.html each time it is
  // sent.
  mail.FileName = TOrvLibSystem::PathAppEmail() + "/Orc" + FormatFloat("000000", ASalesOrderID) + ".html";
  return mail;
}

void TOrvDAOAdmSalesOrder::SendEmailInternal(std::int32_t ASalesOrderID) {
  TQuoteEmail mail = BuildEmail(ASalesOrderID);
  // An existing folder is fine here; a failure throws, and SendEmail then ends without a job being
  // posted.
  std::filesystem::create_directories(TOrvLibSystem::PathAppEmail());
  SaveTextToFile(mail.FileName, mail.Html);
  // The line breaks are replaced after HtmlText, so the <br> tags do not pass through it. This
  // also has to come before mail is moved into the job, since it reads CompanyID.
  const std::string body = ReplaceAll(email::HtmlText(TORVCfgAdm::EmailPadraoORC(mail.CompanyID)), "\r\n", "<br>");
  // The job owns its copies of mail and body and does not capture this object, so it may run after
  // the DAO is gone.
  BackgroundRunner::Instance().Post([mail = std::move(mail), body] {
    TOrvDAOAdmSendMail sender;
    sender.CompanyID = mail.CompanyID;
    sender.MailSourceID = 1;
    sender.UserID = -1;
    sender.Recipients = {mail.CustomerEmails};
    sender.CC = {mail.SalesManEmail, mail.UserEmail};
    sender.Subject = mail.CompanyName;
    sender.Content = body;
    sender.Attachments = {mail.FileName};
    sender.SendMail();
  });
}

// True says nothing about delivery: it is returned even when building or saving the page failed.
bool TOrvDAOAdmSalesOrder::SendEmail(std::int32_t ASalesOrderID) {
  try {
    SendEmailInternal(ASalesOrderID);
  } catch (...) {
    // the e-mail never changes the outcome of the quote
  }
  return true;
}

}  // namespace orv
