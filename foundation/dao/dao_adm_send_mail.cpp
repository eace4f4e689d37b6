/*
 * Sends one mail made of the object's fields through the account found for its branch, origin and
 * user. SendMail looks the account up first and returns quietly when there is none; then it sets
 * up the server and login, joins the address lists into one item and sends it. The sender lives
 * for that call only. What all objects share is the cancel function, kept behind a mutex.
 */
#include "dao_adm_send_mail.h"

#include <memory>
#include <mutex>

#include "enviar_email_direto.h"
#include "qry_cfg_emails.h"
#include "sql_text.h"

namespace orv {
namespace {

// The non-blank entries, trimmed, separated by ";".
std::string JoinAddresses(const TOrvArrayOfString& list) {
  std::string joined;
  for (const auto& entry : list) {
    const std::string address = TrimText(entry);
    if (address.empty()) continue;
    // The separator goes in before every address but the first, so skipped entries leave no gap:
    // {" a ", "", "b"} gives "a;b".
    if (!joined.empty()) joined += ';';
    joined += address;
  }
  return joined;
}

}  // namespace

namespace {

std::mutex g_cancelMutex;
std::function<bool()> g_cancel;

// Gives out a copy, so the lock is not held while a send runs and asks the function. A later
// SetCancel does not reach a send that already has its copy.
std::function<bool()> Cancel() {
  std::lock_guard lock(g_cancelMutex);
  return g_cancel;
}

}  // namespace

void TOrvDAOAdmSendMail::SetCancel(std::function<bool()> ACancel) {
  std::lock_guard lock(g_cancelMutex);
  g_cancel = std::move(ACancel);
}

void TOrvDAOAdmSendMail::SendMail() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryCfgEmails>(Connection());
  qry->SetCODIGO_FILIAL(CompanyID);
  qry->SetCODIGO_ORIGEM(MailSourceID);
  qry->SetCODIGO_USUARIO(UserID);
  if (!qry->Open()) return;

  TOrvEnviarEmailDireto sender;
  if (auto cancel = Cancel()) sender.SetCancelar(std::move(cancel));
  auto& smtp = sender.ServerSmtp();
  smtp.SetServerSmtp(qry->GetSERVERSMTP());
  smtp.SetAutenticado(qry->GetAUTENTICADO() == 1);
  smtp.SetPorta(qry->GetPORTA_ENVIO());
  smtp.SetCriptografia(static_cast<TOrvSmtpEncryption>(qry->GetCRIPTOGRAFIA()));
  // the sender address is the account's login; its EMAIL column is the display name
  smtp.Usuario().SetEmail(qry->GetLOGIN());
  smtp.Usuario().SetLogin(qry->GetLOGIN());
  smtp.Usuario().SetNome(qry->GetEMAIL());
  smtp.Usuario().SetSenha(qry->GetPASSWRD().Reveal());

  const std::string accountCc = qry->GetEMAIL_CC();
  // Has to come before the join below, which is what carries CC into the mail.
  if (!TrimText(accountCc).empty()) CC.push_back(accountCc);

  auto item = std::make_unique<TOrvEmailItem>();
  item->DestinoPara = JoinAddresses(Recipients);
  item->DestinoCc = JoinAddresses(CC);
  item->Assunto = Subject;
  item->Corpo = Content;
  for (const auto& attachment : Attachments) item->AddAnexo(attachment);
  sender.AddEmailItem(std::move(item));
  sender.EnviarEmail();
}

}  // namespace orv
