#pragma once
// Utilities of the domain layer: the working folders beside the running
// module, unique names for run-time objects, month arithmetic, Brazilian
// document, phone and postal-code formatting, internet time, a few facts
// about the machine. Stateless apart from the time server to ask.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "sntp_client.h"

namespace orv {

struct TOrvPhoneRec {
  std::int32_t Ddd = 0;     // two-digit area code, 0 when none
  std::int64_t Number = 0;  // subscriber number
  bool operator==(const TOrvPhoneRec&) const = default;
};

using TDynArrDate = std::vector<TDateTime>;

class TOrvLibSystem {
 public:
  TOrvLibSystem() = delete;

  // ---- folders; PathApp ends in "/", the others have no trailing "/"
  static std::string PathApp();
  static std::string PathAppConfigDB();
  static std::string PathAppEmail();
  static std::string PathAppHtml();
  static std::string PathCSV();
  static std::string PathImages();
  static std::string PathImagesStores();
  static std::string PathLogs();
  static std::string PathROICommImages();
  // Folder of the process's program file (the web server's, inside Apache), ending in "/".
  static std::string AppName();
  static std::string AppNameNotExt();

  // ---- unique names: prefix + local time "yyyymmddhhnnsszzz" + "_" + random number
  static std::string RandomName(std::string_view prefix);
  static std::string RandomNameCnx();  // "FCnx..."
  static std::string RandomNameQry();  // "FQry..."
  // "yyyymmddhhnnss" + "." + random number + "." + random number
  static std::string GenerateID();

  // ---- dates
  static TDateTime DateBegin(TDateTime value);    // first day of the month, 00:00
  static TDateTime DateEnd(TDateTime value);      // last day of the month, 00:00
  static TDateTime DateEndTime(TDateTime value);  // last day of the month, 23:59:59.999
  static TDateTime DateAllBegin();                // 01/01/1900
  static TDateTime DateAllEnd();                  // 31/12/2900
  static TDateTime ToDate(TDateTime value);       // the date part
  static TDateTime ToTime(std::string_view value);
  static std::string ToISO8601(TDateTime value);  // "yyyy-mm-dd", empty when not above 0
  // The last moment of each month from ABegin's, one per 30 days of the span.
  static TDynArrDate MonthsBetween(TDateTime begin, TDateTime end);
  // Local date-time from the configured time server; throws
  // std::runtime_error("Sem Conexão com Internet") on any failure.
  static TDateTime CurrentDateTimeInternet();
  static TDateTime CurrentDateInternet();
  // The server CurrentDateTimeInternet asks (set once from the configuration).
  static SntpServer InternetTimeServer();
  static void SetInternetTimeServer(const SntpServer& server);

  // ---- numbers and texts
  // The digits of the text; `none` in decimal when there are none.
  static std::string ToOnlyNumber(std::string_view value, std::int32_t none = 0);
  static std::int32_t ToOnlyNumberInt(std::string_view value, std::int32_t none = 0);
  static std::int64_t ToOnlyNumberInt64(std::string_view value, std::int32_t none = 0);
  // Read with the process format, then rounded to `decimals` as the mask "0.00..." rounds.
  static long double ToExtended(std::string_view value, int decimals);
  // CPF up to 11 digits, CNPJ up to 14, the plain number beyond.
  static std::string ToCpfCnpj(std::int64_t value);
  static std::string ToCpfCnpj(std::string_view value);
  static std::string ToCpfCnpj(const char* value) { return ToCpfCnpj(std::string_view(value)); }
  static std::string ToZipCode(std::int32_t value);  // 87.020-000
  static std::string ToZipCode(std::string_view value);
  static std::string ToZipCode(const char* value) { return ToZipCode(std::string_view(value)); }
  static TOrvPhoneRec ToPhone(std::string_view value);
  // Accented letters lose the accent; other characters of Windows-1252 stay,
  // those it lacks become "?".
  static std::string LettersNotAccents(std::string_view str);
  // "JOSÉ DA SILVA E FILHOS" -> "José da Silva e Filhos"
  static std::string UpperFirstChar(std::string_view s);

  // ---- machine and process
  static std::string HostName();  // upper case, at most 15 characters; empty on error
  static std::string LocalIP();   // IPv4 of the host name (the last one); empty on error
  // CPUID function 1 as four groups of 8 hex digits (EAX-EBX-ECX-EDX); empty off x86.
  static std::string GetSerialMotherBoard();
  static void TrimAppMemorySize();
  static void TrimAppMemorySize(const std::function<void()>& then);
};

// The text as a 32-bit (64-bit) whole number; 0 when it is not one.
std::int32_t ToInt(std::string_view text);
std::int64_t ToInt64(std::string_view text);

}  // namespace orv
