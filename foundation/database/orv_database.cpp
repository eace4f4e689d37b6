#include "orv_database.h"

#include <fcntl.h>
#include <ibase.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "app_paths.h"
#include "background_runner.h"
#include "database_manager.h"
#include "orv_command.h"
#include "plain_text.h"
#include "sql_text.h"
#include "warning_log.h"

namespace orv {
namespace {

constexpr TDateTime kFirstDayAfter9999 = 2958466.0;  // 01/01/10000

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// "dd.mm.yyyy" of a date above 0.
std::string dotDate(const DateTimeParts& p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
  return buf;
}

// Parts of a date for a literal; nothing for null.
bool literalParts(TDateTime value, DateTimeParts& parts) {
  if (!(value > 0)) return false;
  if (!(value < kFirstDayAfter9999)) throw std::invalid_argument("date out of range for SQL: " + std::to_string(value));
  parts = DecodeDateTime(value);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Error kinds and items

TOrvErrorKind ErrorKindOf(const fb::FbError& e) {
  if (e.hasCode(isc_sing_select_err)) return TOrvErrorKind::ekTooManyRows;
  if (e.hasCode(isc_stream_eof)) return TOrvErrorKind::ekNoDataFound;
  if (e.hasCode(isc_cancelled)) return TOrvErrorKind::ekCmdAborted;
  if (e.hasCode(isc_lock_timeout)) return TOrvErrorKind::ekRecordLocked;
  if (e.hasCode(isc_dsql_sqlda_err) || e.hasCode(isc_dsql_wrong_param_num)) return TOrvErrorKind::ekInvalidParams;
  switch (e.kind()) {
    case fb::ErrorKind::UniqueKey: return TOrvErrorKind::ekUKViolated;
    case fb::ErrorKind::ForeignKey: return TOrvErrorKind::ekFKViolated;
    case fb::ErrorKind::LockConflict: return TOrvErrorKind::ekRecordLocked;
    case fb::ErrorKind::NotFound: return TOrvErrorKind::ekObjNotExists;
    case fb::ErrorKind::Connection:
      return e.hasCode(isc_login) ? TOrvErrorKind::ekUserPwdInvalid : TOrvErrorKind::ekServerGone;
    default: break;
  }
  if (e.hasCode(isc_dyn_gen_not_found) || e.hasCode(isc_gennotdef) || e.hasCode(isc_dsql_domain_not_found) ||
      e.hasCode(isc_dsql_view_not_found))
    return TOrvErrorKind::ekObjNotExists;
  return TOrvErrorKind::ekOther;
}

std::vector<TOrvErrorItem> ErrorItemsOf(const fb::FbError& e) {
  // The database writes one line per code of its status, details after a "-".
  std::vector<TOrvErrorItem> items;
  const std::string_view text = e.what();
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find('\n', start);
    std::string line = TrimText(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (!items.empty() && !line.empty() && line[0] == '-') line = TrimText(std::string_view(line).substr(1));
    if (!line.empty()) {
      TOrvErrorItem item;
      item.Message = std::move(line);
      item.Level = static_cast<std::int32_t>(items.size());
      const auto& codes = e.codes();
      if (!codes.empty()) item.ErrorCode = static_cast<std::int32_t>(codes[std::min(items.size(), codes.size() - 1)]);
      items.push_back(std::move(item));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return items;
}

std::string ErrorKindMessage(TOrvErrorKind kind) {
  switch (kind) {
    case TOrvErrorKind::ekOther: return "Erro não informado";
    case TOrvErrorKind::ekNoDataFound: return "Dados não Localizados";
    case TOrvErrorKind::ekTooManyRows: return "";
    case TOrvErrorKind::ekRecordLocked: return "Registro Bloqueado";
    case TOrvErrorKind::ekUKViolated: return "Registro Duplicado";
    case TOrvErrorKind::ekFKViolated: return "Registro com movimentação e/ou não cadastrado";
    case TOrvErrorKind::ekObjNotExists: return "Objeto não Existente";
    case TOrvErrorKind::ekUserPwdInvalid: return "Usuário e/ou Senha Inválidos";
    case TOrvErrorKind::ekUserPwdExpired: return "Sessão Expirada";
    case TOrvErrorKind::ekUserPwdWillExpire: return "Sessão Será Expirada";
    case TOrvErrorKind::ekCmdAborted: return "Comando Abortado";
    case TOrvErrorKind::ekServerGone: return "Servidor Inativo";
    case TOrvErrorKind::ekServerOutput: return "Saída do Servidor";
    case TOrvErrorKind::ekArrExecMalfunc: return "Erro";
    case TOrvErrorKind::ekInvalidParams: return "Parêmtros Inválidos";
  }
  return "Erro não informado";
}

std::string MessageCodeOf(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  return text::HexUpper({reinterpret_cast<const char*>(digest), len});
}

// ---------------------------------------------------------------------------
// Literals

std::string TOrvDatabase::SqlString(std::string_view value) {
  if (TrimText(value).empty()) return "null";
  return SqlQuoted(value);
}

std::string TOrvDatabase::SqlInteger(std::int32_t value) { return std::to_string(value); }
std::string TOrvDatabase::SqlSmallInt(std::int16_t value) { return std::to_string(value); }
std::string TOrvDatabase::SqlInt64(std::int64_t value) { return std::to_string(value); }

std::string TOrvDatabase::SqlIntegerList(std::string_view commaList) {
  std::string out;
  while (true) {
    const std::size_t comma = commaList.find(',');
    const std::string item = TrimText(commaList.substr(0, comma));
    std::int32_t value = 0;
    const char* end = item.data() + item.size();
    const auto [ptr, ec] = std::from_chars(item.data(), end, value);
    if (!item.empty() && ec == std::errc() && ptr == end) out += (out.empty() ? "" : ",") + std::to_string(value);
    if (comma == std::string_view::npos) break;
    commaList.remove_prefix(comma + 1);
  }
  return out;
}

std::string TOrvDatabase::SqlFloat(int decimals, double value) {
  if (!std::isfinite(value)) return "null";
  if (decimals <= 0) decimals = 2;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string out = buf;
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);  // no "-0.00"
  return out;
}

std::string TOrvDatabase::SqlFloat6(double value) { return SqlFloat(6, value); }

std::string TOrvDatabase::SqlBoolean(bool value) { return value ? "true" : "false"; }

std::string TOrvDatabase::SqlDate(TDateTime value) {
  DateTimeParts p;
  if (!literalParts(value, p)) return "null";
  return SqlQuoted(dotDate(p));
}

std::string TOrvDatabase::SqlDateTime(TDateTime value) {
  DateTimeParts p;
  if (!literalParts(value, p)) return "null";
  return SqlQuoted(dotDate(p) + " " + twoDigits(p.hour) + ":" + twoDigits(p.minute) + ":" + twoDigits(p.second));
}

std::string TOrvDatabase::SqlTimestamp(TDateTime value) {
  DateTimeParts p;
  if (!literalParts(value, p)) return "null";
  // the time of day in the database's own unit, 1/10000 s, rounded as the
  // client library binds a value: a stamp read back is written as it was
  constexpr long long kTicksPerDay = 864000000LL;
  const double whole = std::floor(value);
  long long ticks = std::llround((value - whole) * static_cast<double>(kTicksPerDay));
  TDateTime day = whole;
  if (ticks >= kTicksPerDay) {
    ticks -= kTicksPerDay;
    day += 1;
  }
  p = DecodeDateTime(day);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s %02lld:%02lld:%02lld.%04lld", dotDate(p).c_str(), ticks / 36000000LL,
                ticks / 600000LL % 60, ticks / 10000LL % 60, ticks % 10000LL);
  return SqlQuoted(buf);
}

std::string TOrvDatabase::SqlDateEndOfDay(TDateTime value) {
  DateTimeParts p;
  if (!literalParts(value, p)) return "null";
  return SqlQuoted(dotDate(p) + " 23:59:59");
}

void TOrvDatabase::AddBlobParam(TOrvParams* params, const std::string& name, std::istream* stream) {
  if (!params) return;
  TOrvParam& p = params->Add(name);
  if (!stream) return;
  stream->clear();
  stream->seekg(0);
  p.SetAsBlob(std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()));
}

void TOrvDatabase::BytesToStream(std::string_view bytes, std::ostream& stream) {
  stream.seekp(0);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Failures

std::string TOrvDatabase::RefusalReason() const {
  if (FMessageResult == ErrorKindMessage(TOrvErrorKind::ekOther) && !FDatabaseText.empty()) return FDatabaseText;
  return FMessageResult;
}

std::string TOrvDatabase::FailureText() const {
  if (FDatabaseText.empty() || FDatabaseText == FMessageResult) return FMessageResult;
  // the general kind says nothing the database's words do not
  if (FMessageResult.empty() || FMessageResult == ErrorKindMessage(TOrvErrorKind::ekOther)) return FDatabaseText;
  return FMessageResult + ": " + FDatabaseText;
}

void TOrvDatabase::HandleException(std::exception_ptr e) {
  std::string text;
  FDatabaseText.clear();
  FRefusedByLock = false;
  try {
    std::rethrow_exception(e);
  } catch (const fb::FbError& err) {
    text = err.what();
    FRefusedByLock = err.kind() == fb::ErrorKind::LockConflict;
    for (const TOrvErrorItem& item : ErrorItemsOf(err))
      FDatabaseText += (FDatabaseText.empty() ? "" : " - ") + item.Message;
    FMessageResult = TranslateErrors(err);
    if (FMessageResult.empty()) FMessageResult = ErrorKindMessage(ErrorKindOf(err));
  } catch (const std::exception& err) {
    text = err.what();
    FMessageResult = ErrorKindMessage(TOrvErrorKind::ekOther);
  } catch (...) {
    FMessageResult = ErrorKindMessage(TOrvErrorKind::ekOther);
    text = FMessageResult;
  }
  // the general text names no cause: the operator's log has it
  if (FMessageResult == ErrorKindMessage(TOrvErrorKind::ekOther)) {
    const std::string cause = FDatabaseText.empty() ? TrimText(text) : FDatabaseText;
    LogWarning(cause.empty() || cause == FMessageResult ? FMessageResult : FMessageResult + ": " + cause);
  }
  SaveErrorLog(text);
}

namespace {

// The statement that records one untranslated text.
std::vector<std::string> recordStatement(const std::string& messageCode, std::int32_t codeError,
                                         const std::string& description, std::int32_t level) {
  return {
      "update or insert into MESSAGES",
      "values(",
      TOrvDatabase::SqlString(messageCode) + ",",
      TOrvDatabase::SqlInteger(codeError) + ",",
      TOrvDatabase::SqlInteger(level) + ",",
      TOrvDatabase::SqlString(description) + ")",
      "matching(MSG_CODE)",
  };
}

// Runs the records in one background task on one connection to the users
// database; nothing when its parameter file was missing at start.
void postRecords(std::vector<std::vector<std::string>> statements) {
  if (statements.empty()) return;
  const auto users = TOrvDatabaseManager::ParamsUsers();
  if (!users) return;
  const fb::ConnectionParams params = fb::ConnectionParams::fromLines(*users);
  BackgroundRunner::Instance().Post([params, statements = std::move(statements)] {
    TOrvConnection conn(params);
    for (const auto& sql : statements) {
      try {
        TOrvCommand cmd(conn);
        cmd.SetCommandKind(TOrvCommandKind::skInsert);
        cmd.CommandText() = sql;
        cmd.Execute();
      } catch (...) {
        if (!conn.Connected()) return;  // unreachable: the others would fail the same way
      }
    }
  });
}

}  // namespace

std::string TOrvDatabase::TranslateErrors(const fb::FbError& e) {
  std::optional<TOrvMessages> messages;
  bool lookupFailed = false;  // a lookup that fails counts as no translation, for the rest too
  std::vector<std::vector<std::string>> records;
  std::string result;
  for (const auto& item : ErrorItemsOf(e)) {
    const std::string code = MessageCodeOf(item.Message);
    std::string translation;
    if (!lookupFailed) {
      try {
        if (!messages) messages.emplace();
        translation = messages->GetMessage(code, item.ErrorCode);
      } catch (...) {
        lookupFailed = true;
      }
    }
    result += translation + " ";
    if (translation.empty()) records.push_back(recordStatement(code, item.ErrorCode, item.Message, item.Level));
  }
  messages.reset();
  postRecords(std::move(records));
  return TrimText(result);
}

std::string TOrvDatabase::GetTranslatedMessage(const std::string& messageCode, std::int32_t messageType) {
  try {
    TOrvMessages messages;
    return messages.GetMessage(messageCode, messageType);
  } catch (...) {
    return {};  // a lookup that fails counts as no translation
  }
}

void TOrvDatabase::InsertMessage(const std::string& messageCode, std::int32_t codeError,
                                 const std::string& MessageDescrition, std::int32_t level) {
  postRecords({recordStatement(messageCode, codeError, MessageDescrition, level)});
}

void TOrvDatabase::SaveErrorLog(const std::string& text) {
  try {
    const DateTimeParts p = DecodeDateTime(Now());
    char day[16];
    char time[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", p.year, p.month, p.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d ", p.hour, p.minute, p.second);
    const std::string folder = AppFolder() + "Logs";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // One file a day, one entry per failure with its time: a lasting error
    // grows one file, it does not make one every second.
    const std::string path = folder + "/LogDB_" + day + ".txt";
    const std::string content = time + TrimText(text) + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const auto written = ::write(fd, content.data(), content.size());
    ::close(fd);
  } catch (...) {
    // a log that cannot be written must not hide the failure it reports
  }
}

// ---------------------------------------------------------------------------
// TOrvMessages

TOrvMessages::TOrvMessages() {
  if (!TOrvDatabaseManager::IsActiveConnectionUsers()) return;
  FConnectionUsers = TOrvDatabaseManager::NewConnectionUsers();
  FQry = std::make_unique<TOrvQuery>(*FConnectionUsers);
  FQry->FetchOptions().CursorKind = TOrvCursorKind::ckForwardOnly;
  FQry->FetchOptions().Unidirectional = true;
}

TOrvMessages::~TOrvMessages() {
  FQry.reset();
  TOrvDatabaseManager::ReleaseConnection(FConnectionUsers);
}

std::string TOrvMessages::GetMessage(const std::string& messageCode, std::int32_t messageType) {
  if (!FQry) return {};
  FQry->SQL() = {
      "select MTR.MSG_MESSAGE",
      "from MESSAGES_TRANSLATION MTR",
      "inner join MESSAGES MSG on (MSG.MSG_CODE = MTR.MSG_CODE and MSG.MSG_TYPE = " +
          TOrvDatabase::SqlInteger(messageType) + ")",
      "where MTR.MSG_CODE = " + TOrvDatabase::SqlString(messageCode),
      "and MTR.LNG_ID = 1",
      "order by MTR.MSG_CODE",
  };
  FQry->Open();
  std::string result = TrimText(FQry->Fields(0).AsString());
  FQry->Close();
  return result;
}

}  // namespace orv
