/*
 * Checks the credentials of an app user, reads his rights, registers his device and assembles the
 * document the app works from. The work runs through query objects created on the DAO's own
 * connection: parameters are set first, then the query is opened, then its rows are read. Login
 * and PermissByID let an unreachable database escape as an exception, while the other methods read
 * their queries through plain Open. Refusals of Login and RegisterUser leave their reason in the
 * message result. UserCurrent fills one model from several independent queries, and User turns
 * that model into JSON.
 */
#include "dao_adm_user_login.h"

#include "dao_adm_config_geral.h"
#include "date_time.h"
#include "fb_unavailable.h"
#include "db_query_base.h"
#include "dml_usuarios_dispositivos.h"
#include "lib_hash.h"
#include "lib_json.h"
#include "lib_system.h"
#include "module_auth_settings.h"
#include "orv_database.h"
#include "qry_item_lookups.h"
#include "qry_login_permis.h"
#include "qry_login_user.h"
#include "qry_user.h"
#include "qry_user_devices.h"
#include "qry_user_financial_documents.h"
#include "qry_user_token.h"
#include "sql_text.h"
#include "text_utils.h"
#include "token_hash.h"
#include "user_price_tables.h"

namespace orv {
namespace {

// A query of a login or a right: the database out of reach is thrown, so it
// is never read as "no such user" or "no such right"; any other failure is
// read as before (the query's message, False).
template <class Query>
bool OpenOrThrowUnavailable(Query& query) {
  // The throwing open comes first because only an exception tells an unreachable database from
  // another failure.
  try {
    return query.OpenOrThrow();
  } catch (const std::exception& e) {
    // A bare throw passes the original exception on with its own type, so callers can still catch
    // it as such.
    if (fb::UnavailableText(e)) throw;
  }
  // Reached only after a swallowed failure: the query runs a second time, now in the form that
  // answers with a bool instead of an exception.
  return query.Open();
}

constexpr const char* kNotInformed = "Usuário e/ou Senha Não Informados!";
constexpr const char* kNotAuthorized = "Usuário Não Autorizado!";
constexpr const char* kRegisterNotAuthorized = "Usuário Não Autorizado";
constexpr const char* kRegisterFailed =
    "Não foi Possível Registrar o Dispositivo. \\nEntre em contato com o Administrador do Sistema";
constexpr const char* kAlreadyRegistered =
    "Já Existe um Dispositivo Registrado.\\nEntre em contato com o Administrador do Sistema";

TOrvRecDeviceUser ReadDevice(const json::Object& Value) {
  // The parser takes a pointer to a JSON value, so the object is wrapped in a local one that
  // outlives the reads below.
  const json::Value value(Value);
  const auto request = TOrvJSONObject::ParseJson(&value);
  TOrvRecDeviceUser device;
  device.UserToken = request.GetValueStr("userToken");
  device.OS = request.GetValueInt("os");
  device.ID = request.GetValueStr("id");
  device.Host = request.GetValueStr("host");
  device.IMEI = request.GetValueStr("imei");
  device.Number = request.GetValueStr("number");
  device.Model = request.GetValueStr("model");
  device.Token = request.GetValueStr("token");
  return device;
}

// Turns formatted codes such as tax numbers, postal codes and phones into integers. Leading zeros
// do not survive: a postal code of 01310-100 becomes 1310100.
std::int64_t Digits(std::string_view text) { return TOrvLibSystem::ToOnlyNumberInt64(text); }

// Adds a phone with its type, country code and position set; the caller fills in Ddd and Number
// through the returned reference.
TOrvModelPeoplePhone& AddPhone(TOrvModelPeople& people, std::int32_t type, std::int16_t ddi, std::int32_t orderBy) {
  auto& phone = people.AddPhone();
  phone.PhoneType->Id = type;
  phone.Ddi = ddi;
  phone.OrderBy = orderBy;
  return phone;
}

// The salesman of the user row: person, one address, phone and mobile, e-mail.
void FillSalesMan(TOrvModelSalesMan& salesMan, const TOrvQryUser& qry) {
  salesMan.Id = qry.GetSLM_ID();
  salesMan.IntegrationID = std::to_string(qry.GetSLM_ID());
  auto& people = *salesMan.People;
  people.NickName = qry.GetSLM_NICK_NAME();
  people.FullName = qry.GetSLM_FULL_NAME();
  people.FedCode = Digits(qry.GetSLM_FED_CODE());
  people.FedUnit = qry.GetSLM_FED_UNIT();
  people.RegMun = qry.GetSLM_REG_MUN();
  people.KindPerson = static_cast<std::int16_t>(qry.GetSLM_KIND_PERSON());
  people.Nationality = static_cast<std::int16_t>(qry.GetSLM_NATIONALITY());
  people.Active = qry.GetSLM_ACTIVE() == 1;
  auto& address = people.AddAddress();
  address.AddressType->Id = 1;
  address.StreetName = qry.GetSLM_STREET_NAME();
  address.SetStreetNumber(qry.GetSLM_STREET_NUMBER());
  address.Complement = qry.GetSLM_STREET_COMPLEMT();
  address.Neighborhood = qry.GetSLM_NEIGHBORHOOD();
  // Eight postal digits give at most 99999999, which fits in 32 bits, so the narrowing loses
  // nothing for such a code.
  address.ZipCode = static_cast<std::int32_t>(Digits(qry.GetSLM_ZIP_CODE()));
  address.City->Id = qry.GetCTY_ID();
  address.City->Code = qry.GetCTY_CODE();
  address.City->Description = qry.GetCTY_DESCRIPTION();
  address.City->State->Id = qry.GetUFD_ID();
  address.City->State->Initials = qry.GetUFD_INITIALS();
  address.City->State->Description = qry.GetUFD_DESCRIPTION();
  address.City->State->Country->Id = qry.GetCOU_ID();
  address.City->State->Country->Description = qry.GetCOU_DESCRIPTION();
  // The country's dialling code is read once and serves the country and both phones, as the row
  // has no separate one for each number.
  const auto ddi = static_cast<std::int16_t>(qry.GetCOU_DDI());
  address.City->State->Country->Ddi = ddi;
  // The first phone is completed before the second is added, so its reference is not used after
  // the list has grown.
  auto& phone = AddPhone(people, 2, ddi, 0);
  phone.Ddd = static_cast<std::int16_t>(Digits(qry.GetSLM_PHONE_DDD()));
  phone.Number = Digits(qry.GetSLM_PHONE_NUMBER());
  auto& cell = AddPhone(people, 3, ddi, 0);
  cell.Ddd = static_cast<std::int16_t>(Digits(qry.GetSLM_CELL_DDD()));
  cell.Number = Digits(qry.GetSLM_CELL_NUMBER());
  people.AddEmail().Email = qry.GetSLM_EMAIL();
}

// A branch of the user: person, one address, telephone and fax, e-mail, site.
void FillCompany(TOrvModelCompany& company, const TOrvQryUserCompany& qry) {
  company.Id = qry.GetCODIGO_FILIAL();
  company.IntegrationID = std::to_string(company.Id);
  auto& people = *company.People;
  people.Id = company.Id;
  people.NickName = qry.GetFANTASIA();
  people.FullName = qry.GetRAZAO();
  people.FedCode = Digits(qry.GetCNPJ());
  people.FedUnit = qry.GetIE();
  people.RegMun = qry.GetIM();
  people.KindPerson = 2;
  people.Nationality = 1;
  people.Active = true;
  auto& address = people.AddAddress();
  address.AddressType->Id = 1;
  address.StreetName = qry.GetENDERECO();
  address.SetStreetNumber(qry.GetNUMERO());
  address.Complement = qry.GetCOMPLEM();
  address.Neighborhood = qry.GetBAIRRO();
  address.ZipCode = static_cast<std::int32_t>(Digits(qry.GetCEP()));
  // The branch row brings a single city code, which fills both Id and Code; the salesman's row has
  // a column for each.
  address.City->Id = qry.GetCOD_CIDADE();
  address.City->Code = qry.GetCOD_CIDADE();
  address.City->Description = qry.GetCIDADE();
  address.City->State->Id = qry.GetCOD_UF();
  address.City->State->Initials = qry.GetUF();
  address.City->State->Description = qry.GetESTADO();
  address.City->State->Country->Id = qry.GetCODIGO_PAIS();
  address.City->State->Country->Description = qry.GetNOME_PAIS();
  const auto ddi = static_cast<std::int16_t>(qry.GetDDI_PAIS());
  address.City->State->Country->Ddi = ddi;
  // Telephone and fax are both stored with phone type 2, so only OrderBy tells them apart: 0 is
  // the telephone, 1 the fax. An entry is added for each even when its text is empty, which keeps
  // those positions fixed.
  const std::string numbers[] = {qry.GetFONE(), qry.GetFAX()};
  for (std::int32_t i = 0; i < 2; ++i) {
    // Here area code and number share one text and must be split, unlike the salesman's row, which
    // has them in separate columns.
    const TOrvPhoneRec split = TOrvLibSystem::ToPhone(numbers[i]);
    auto& phone = AddPhone(people, 2, ddi, i);
    phone.Ddd = static_cast<std::int16_t>(split.Ddd);
    phone.Number = split.Number;
  }
  people.AddEmail().Email = qry.GetEMAIL();
  auto& web = people.AddWeb();
  web.WebType->Id = 1;
  web.Url = qry.GetHOST();
  web.OrderBy = 1;
}

}  // namespace

// Each section has its own query and is filled independently, so a section without data does not
// stop the later ones. The user id is narrowed to 32 bits, the width the queries take.
std::unique_ptr<TOrvModelUserCurrent> TOrvDAOAdmUserLogin::UserCurrent(std::int64_t UserID) {
  auto model = std::make_unique<TOrvModelUserCurrent>();
  const auto user = static_cast<std::int32_t>(UserID);
  TUserPriceTables priceTables;  // none without the user's row
  {
    auto qry = TOrvDBQueryBase::Create<TOrvQryUser>(Connection());
    qry->SetUSR_ID(user);
    qry->Open();
    // The test is on the open data set, not on the result of Open, so a user without a row still
    // passes through here: UserID becomes 0 and the salesman still gets his address, two phones
    // and e-mail entry.
    if (qry->DataSet().Active()) {  // no row reads as zeros and empty texts
      model->UserID = qry->GetUSR_ID();
      model->UserName = qry->GetUSR_NOME();
      model->UserLogin = qry->GetUSR_LOGIN();
      model->Email = qry->GetUSR_EMAIL();
      model->Settings->InitialDiscount = qry->GetUSR_INIT_DISCOUNT();
      model->Settings->FinalDiscount = qry->GetUSR_FINAL_DISCOUNT();
      FillSalesMan(*model->SalesMan, *qry);
      // A blank list means every price table, and a missing row would also read as blank text. The
      // row check keeps an unknown user at the default of no tables instead of giving him all of
      // them.
      if (!qry->IsEmpty()) priceTables = ReadUserPriceTables(qry->GetUSR_PRICE_TABLES());
    }
  }
  // These three settings come from the store's configuration, so they are the same for every user
  // of the store; only the discounts above belong to the user.
  model->Settings->ManagerDeliveryDate = TORVCfgAdm::GerenciarDataEntrega(StoreID());
  model->Settings->DaysOfDeliveryDate = TORVCfgAdm::DiasPrazoEntregaPedido(StoreID());
  model->Settings->ChangeUnitValue = TORVCfgAdm::PedidoAlteraValorUnitario(StoreID());
  model->Settings->ManagerUpdateCustomer = false;

  // A blank list: every table, as the catalogue and the order rule read it;
  // a list without a whole number: none (no query, which would list them all).
  if (!priceTables.None()) {
    auto prices = TOrvDBQueryBase::Create<TOrvQryPriceList>(Connection());
    prices->SetCODIGO_LIST(priceTables.codes);
    if (prices->Open()) {
      prices->Next([&] {
        auto& price = model->AddPriceList();
        price.Id = prices->GetCODIGO_TABELA();
        price.Description = prices->GetDESCRICAO_TABELA();
      });
    }
  }

  auto companies = TOrvDBQueryBase::Create<TOrvQryUserCompany>(Connection());
  companies->SetUSR_ID(user);
  // The callback runs once per row and reads the query's current row, so each call adds one branch
  // and fills it from that row.
  if (companies->Open()) companies->Next([&] { FillCompany(model->AddCompany(), *companies); });

  // Charge types carry no id of their own: their code travels in Initials.
  auto documents = TOrvDBQueryBase::Create<TOrvQryUserFinancialDocuments>(Connection());
  documents->SetUSR_ID(user);
  if (documents->Open()) {
    documents->Next([&] {
      auto& document = model->AddFinancialDocument();
      document.Id = -1;
      document.Initials = documents->GetCODIGO();
      document.Description = documents->GetDOCUMENTO();
    });
  }

  auto conditions = TOrvDBQueryBase::Create<TOrvQryUserPaymentConditions>(Connection());
  conditions->SetUSR_ID(user);
  if (conditions->Open()) {
    conditions->Next([&] {
      auto& condition = model->AddPaymentConditions();
      condition.Id = conditions->GetCOND_PGTO();
      condition.Description = conditions->GetDESCRICAO();
    });
  }
  // The instalments are read after the conditions are complete, with one query per condition:
  // three conditions cost three more queries. A condition whose query does not open stays in the
  // list without instalments.
  for (auto& condition : model->PaymentConditions) {
    auto plots = TOrvDBQueryBase::Create<TOrvQryUserPaymentCondPlots>(Connection());
    plots->SetUSR_ID(user);
    plots->SetPAYC_ID(condition->Id);
    if (!plots->Open()) continue;
    plots->Next([&] {
      auto& plot = condition->AddPlots();
      plot.Order = static_cast<std::int16_t>(plots->GetPARCELA());
      plot.NumberOfDays = static_cast<std::int16_t>(plots->GetDIAS());
    });
  }
  return model;
}

// The model is a temporary that is freed once the JSON has been built; the result is returned by
// value and belongs to the caller.
json::Object TOrvDAOAdmUserLogin::User(std::int64_t UserID) { return UserCurrent(UserID)->ToJsonObject(); }

// Tries two routes in order, the access token and then the stored password, and the first that
// yields a positive user id wins.
bool TOrvDAOAdmUserLogin::Login(std::string_view ALogin, std::string_view APws, std::int64_t& AUserID) {
  // Set before any check, so the early return below also leaves -1 with the caller.
  AUserID = -1;
  // Trimming serves only this test for blanks; the routes below use login and password exactly as
  // received.
  if (TrimText(ALogin).empty() || TrimText(APws).empty()) {
    SetMessageResult(kNotInformed);
    return false;
  }
  bool result = false;
  if (!TOrvModuleAuthSettings::Current()->TokenKey.empty()) {
    auto token = TOrvDBQueryBase::Create<TOrvQryUserToken>(Connection());
    // The login is upper-cased and the password is left alone, so maria with Ab1 is hashed as
    // MARIA:Ab1. The case of the login therefore does not matter here, but that of the password
    // does.
    token->SetACCESS_TOKEN(TOrvTokenHash::UserToken(UpperCase(ALogin) + ":" + std::string(APws)));
    // A positive id is required as well as an open query, since a row without a user must not
    // count as a login.
    if (OpenOrThrowUnavailable(*token) && token->GetUSUARIO() > 0) {
      AUserID = token->GetUSUARIO();
      result = true;
    }
  }
  // Runs when the token route was skipped for lack of a key and also when it found no user.
  if (!result) {
    auto login = TOrvDBQueryBase::Create<user_token::TOrvQryUserLogin>(Connection());
    login->SetUSER_NAME(ALogin);
    // Without a stored password there is no password login: the digest of
    // an empty text is no secret.
    if (OpenOrThrowUnavailable(*login) && login->HasPassword() && TOrvLibHash::SecretEquals(login->GetPWS(), APws)) {
      AUserID = login->GetUSUARIO();
      // An id of zero or below is refused even though the password matched.
      result = AUserID > 0;
    }
  }
  // The password route may have stored a non-positive id, so -1 is put back. The message is the
  // same for an unknown login and a wrong password, so the answer does not tell which one failed.
  if (!result) {
    AUserID = -1;
    SetMessageResult(kNotAuthorized);
  }
  return result;
}

// The token identifies the user, then his active devices of the same kind are counted. With none,
// a new row is inserted; otherwise the serial must belong to an active device, whose row is then
// refreshed.
bool TOrvDAOAdmUserLogin::RegisterUser(const json::Object& Value) {
  const TOrvRecDeviceUser device = ReadDevice(Value);
  auto token = TOrvDBQueryBase::Create<TOrvQryUserToken>(Connection());
  token->SetACCESS_TOKEN(device.UserToken);
  const std::int32_t user = token->Open() ? token->GetUSUARIO() : 0;
  if (user <= 0) {
    SetMessageResult(kRegisterNotAuthorized);
    return false;
  }

  auto active = TOrvDBQueryBase::Create<TOrvQryUserDevicesActive>(Connection());
  active->SetUSER_ID(user);
  active->SetDISPOSITIVO(device.OS);
  const std::int32_t count = active->Open() ? active->GetCOUNT() : 0;

  if (count <= 0) {
    // Kind 0 is accepted without storing a row, so such a client succeeds while no device is
    // registered for it.
    if (device.OS == 0) return true;
    TOrvDMLUsuariosDispositivosValues row;
    row.SetUSUARIO(user);
    row.SetDISPOSITIVO(static_cast<std::int16_t>(device.OS));
    row.SetITEM(-1);
    row.SetSERIAL(device.ID);
    row.SetHOST(device.Host);
    row.SetIMEI(device.IMEI);
    row.SetNUMERO_TELEFONE(device.Number);
    row.SetMODELO(device.Model);
    row.SetATIVO(1);
    // Read once, so that first and last access are identical on a new row.
    const TDateTime now = Now();
    row.SetPRIMEIRO_ACESSO(now);
    row.SetUTIMO_ACESSO(now);
    row.SetDEVICE_TOKEN(device.Token);
    TOrvDMLUsuariosDispositivos dml;
    const bool inserted = dml.Insert(row, false);
    if (!inserted) SetMessageResult(kRegisterFailed);
    return inserted;
  }

  bool result = false;
  std::int32_t item = 0;
  // An empty serial is never looked up: it leaves result false and ends in the refusal below.
  if (!device.ID.empty()) {
    auto bySerial = TOrvDBQueryBase::Create<TOrvQryUserDeviceBySerial>(Connection());
    bySerial->SetSERIAL(device.ID);
    bySerial->SetDISPOSITIVO(device.OS);
    item = bySerial->Open() ? bySerial->GetITEM() : 0;
    result = item > 0;
  }
  if (!result) {
    SetMessageResult(kAlreadyRegistered);
    return false;
  }
  using Sql = TOrvDatabase;
  // Shared by the update and the delete, so both stay within this user and device kind; each adds
  // its own condition on ITEM.
  const std::string where =
      " where USUARIO = " + Sql::SqlInteger(user) + " and DISPOSITIVO = " + Sql::SqlInteger(device.OS);
  // Only the last access and the device token are refreshed; host, model, number and IMEI keep the
  // values from the first registration.
  ExecSQL("update USUARIOS_DISPOSITIVOS set UTIMO_ACESSO = " + SqlNow() + ", DEVICE_TOKEN = " +
          Sql::SqlString(device.Token) + where + " and ITEM = " + Sql::SqlInteger(item));
  // Runs after the update and removes the user's other rows of this kind. The condition does not
  // look at ATIVO, so once there is more than one active row, inactive ones are deleted too.
  if (count > 1) ExecSQL("delete from USUARIOS_DISPOSITIVOS" + where + " and ITEM <> " + Sql::SqlInteger(item));
  return true;
}

// The first element is the isBlocked object in every answer, and the rules follow from the second
// on, so a reader must not take element 0 for a rule.
json::Array TOrvDAOAdmUserLogin::Permiss(std::int64_t UserID) {
  json::Array result;
  auto qry = TOrvDBQueryBase::Create<TOrvQryUserPermis>(Connection());
  qry->SetUSER_ID(static_cast<std::int32_t>(UserID));
  // False covers a failed query as well as an empty one, so either way the user is reported as
  // blocked, with no rules.
  const bool found = qry->Open();
  json::Object blocked;
  blocked.Add("isBlocked", json::Value(!found));
  result.emplace_back(std::move(blocked));
  if (!found) return result;
  qry->Next([&] {
    json::Object rule;
    rule.Add("ID", json::Value(qry->GetCODIGO()));
    rule.Add("enabled", json::Value(qry->GetHABILITA() == "Sim"));
    const std::pair<const char*, std::string> rights[] = {
        {"insert", qry->GetINCLUIR()},   {"update", qry->GetALTERAR()},      {"delete", qry->GetEXCLUIR()},
        {"search", qry->GetCONSULTA()},  {"complete", qry->GetBAIXAR()},     {"revertCompl", qry->GetESTORNO()},
        {"cancel", qry->GetCANCELAR()},  {"revertCancel", qry->GetESTORNO_C()}, {"print", qry->GetIMPRIMIR()},
    };
    // Only granted rights are written, and an absent key means not granted, whereas enabled is
    // present in both cases. A rule with just INCLUIR at "Sim" carries ID, enabled and insert. The
    // comparison is exact, so "SIM" grants nothing.
    for (const auto& [key, value] : rights)
      if (value == "Sim") rule.Add(key, json::Value(true));
    result.emplace_back(std::move(rule));
  });
  return result;
}

bool TOrvDAOAdmUserLogin::PermissByID(const std::string& APermissID, std::int16_t APermissType) {
  // Checked before the query is created, so the statement is built only for a kind that has a
  // column.
  if (!TOrvQryPermisByID::KindColumn(APermissType)) return false;
  auto qry = TOrvDBQueryBase::Create<TOrvQryPermisByID>(Connection());
  qry->SetPERMISS_ID(APermissID);
  qry->SetFPERMISS_KIND(APermissType);
  return OpenOrThrowUnavailable(*qry) && qry->GetPERMISSAO();
}

}  // namespace orv
