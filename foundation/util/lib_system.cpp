#include "lib_system.h"

#include <arpa/inet.h>
#include <limits.h>
#include <netdb.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "app_paths.h"
#include "cmm_funcoes.h"
#include "format_settings.h"
#include "text_utils.h"

namespace orv {
namespace {

using Sys = TOrvLibSystem;

std::mutex g_timeServerMutex;
SntpServer g_timeServer;

// Below 999999999. One generator per thread, seeded once: reseeding from the
// clock on every call would hand the same number to calls in the same tick.
std::string randomNumber() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::to_string(std::uniform_int_distribution<std::int32_t>(0, 999999998)(generator));
}

TDateTime lastDayOfMonth(TDateTime value) {
  const auto p = DecodeDateTime(value);
  return EncodeDate(p.year, p.month, DaysInMonth(p.year, p.month));
}

// One calendar month later, the day clipped to the month's length.
TDateTime nextMonth(TDateTime value) {
  const auto p = DecodeDateTime(value);
  const int year = p.month == 12 ? p.year + 1 : p.year;
  const int month = p.month == 12 ? 1 : p.month + 1;
  return EncodeDateTime(year, month, std::min(p.day, DaysInMonth(year, month)), p.hour, p.minute, p.second,
                        p.millisecond);
}

std::string exeFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  const std::string exe(buf, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace

// ---------------------------------------------------------------- folders

std::string Sys::PathApp() {
  std::string path = AppFolder();
  for (auto pos = path.find("//"); pos != std::string::npos; pos = path.find("//")) path.erase(pos, 1);
  return path;
}

std::string Sys::PathAppConfigDB() { return PathApp() + "ConfigDB"; }
std::string Sys::PathAppEmail() { return PathApp() + "email"; }
std::string Sys::PathAppHtml() { return PathApp() + "html"; }
std::string Sys::PathCSV() { return PathApp() + "CSV"; }
std::string Sys::PathImages() { return PathApp() + "images"; }
std::string Sys::PathImagesStores() { return PathImages() + "/stores"; }
std::string Sys::PathLogs() { return PathApp() + "Logs"; }
std::string Sys::PathROICommImages() { return PathApp() + "_ROICommerceImages"; }
std::string Sys::AppName() { return exeFolder(); }
std::string Sys::AppNameNotExt() { return std::string(Trim(ReplaceAll(AppName(), ".exe", ""))); }

// ---------------------------------------------------------------- names

std::string Sys::RandomName(std::string_view prefix) {
  return std::string(prefix) + FormatDateTime("yyyymmddhhnnsszzz", Now()) + "_" + randomNumber();
}

std::string Sys::RandomNameCnx() { return RandomName("FCnx"); }
std::string Sys::RandomNameQry() { return RandomName("FQry"); }

std::string Sys::GenerateID() {
  const std::string stamp = FormatDateTime("yyyymmddhhnnss", Now());
  const std::string first = randomNumber();
  return stamp + "." + first + "." + randomNumber();
}

// ---------------------------------------------------------------- dates

TDateTime Sys::DateBegin(TDateTime value) {
  const auto p = DecodeDateTime(value);
  return EncodeDate(p.year, p.month, 1);
}

TDateTime Sys::DateEnd(TDateTime value) { return lastDayOfMonth(value); }

TDateTime Sys::DateEndTime(TDateTime value) { return lastDayOfMonth(value) + EncodeTime(23, 59, 59, 999); }

TDateTime Sys::DateAllBegin() { return TOrvLibCmmFuncoes::ToDate("01/01/1900"); }
TDateTime Sys::DateAllEnd() { return TOrvLibCmmFuncoes::ToDate("31/12/2900"); }

TDateTime Sys::ToDate(TDateTime value) {
  TDateTime date;
  return TryStrToDate(FormatDateTime("dd/mm/yyyy", value), date) ? date : value;
}

TDateTime Sys::ToTime(std::string_view value) { return TOrvLibCmmFuncoes::ToTime(value); }

std::string Sys::ToISO8601(TDateTime value) { return value > 0 ? FormatDateTime("yyyy-mm-dd", value) : ""; }

TDynArrDate Sys::MonthsBetween(TDateTime begin, TDateTime end) {
  const TDateTime b = DateBegin(begin);
  const TDateTime e = DateEndTime(end);
  const auto bp = DecodeDateTime(b);
  const auto ep = DecodeDateTime(e);
  auto days = static_cast<std::int64_t>(std::floor(std::fabs(e - b) + 1e-9)) + 1;
  if (bp.month == 2 || ep.month == 2) days += IsLeapYear(bp.year) ? 1 : 2;
  TDynArrDate months;
  TDateTime moment = DateEndTime(b);
  for (std::int64_t i = 0; i < days / 30; ++i, moment = nextMonth(moment)) months.push_back(moment);
  return months;
}

TDateTime Sys::CurrentDateTimeInternet() {
  try {
    return UtcToLocal(SntpQueryUtc(InternetTimeServer()));
  } catch (const std::exception&) {
    throw std::runtime_error("Sem Conexão com Internet");
  }
}

TDateTime Sys::CurrentDateInternet() { return DateOf(CurrentDateTimeInternet()); }

SntpServer Sys::InternetTimeServer() {
  std::lock_guard lock(g_timeServerMutex);
  return g_timeServer;
}

void Sys::SetInternetTimeServer(const SntpServer& server) {
  std::lock_guard lock(g_timeServerMutex);
  g_timeServer = server;
}

// ---------------------------------------------------------------- numbers and texts

std::string Sys::ToOnlyNumber(std::string_view value, std::int32_t none) {
  const std::string digits = TOrvLibCmmFuncoes::ToOnlyNumber(value);
  return digits.empty() ? std::to_string(none) : digits;
}

std::int32_t Sys::ToOnlyNumberInt(std::string_view value, std::int32_t none) {
  return TOrvLibCmmFuncoes::ToInteger(ToOnlyNumber(value, none));
}

std::int64_t Sys::ToOnlyNumberInt64(std::string_view value, std::int32_t none) {
  return TOrvLibCmmFuncoes::ToInt64(ToOnlyNumber(value, none));
}

long double Sys::ToExtended(std::string_view value, int decimals) {
  long double v;
  if (!TryStrToFloat(value, v)) return 0;
  const std::string text =
      decimals > 0 ? FormatFloat("0." + std::string(static_cast<std::size_t>(decimals), '0'), v) : FloatToStr(v);
  return TryStrToFloat(text, v) ? v : 0;
}

std::string Sys::ToCpfCnpj(std::int64_t value) {
  const std::size_t n = std::to_string(value).size();
  if (n <= 11) return FormatFloat("000'.'000'.'000'-'00", static_cast<long double>(value));
  if (n <= 14) return FormatFloat("00'.'000'.'000'/'0000'-'00", static_cast<long double>(value));
  return std::to_string(value);
}

std::string Sys::ToCpfCnpj(std::string_view value) { return ToCpfCnpj(ToOnlyNumberInt64(value, 0)); }

std::string Sys::ToZipCode(std::int32_t value) { return ReplaceAll(FormatFloat("00'.'000'-'000", value), " ", ""); }

std::string Sys::ToZipCode(std::string_view value) { return ToZipCode(ToOnlyNumberInt(value, 0)); }

TOrvPhoneRec Sys::ToPhone(std::string_view value) {
  const std::string digits = ToOnlyNumber(value, 0);
  TOrvPhoneRec phone;
  if (digits.size() > 9) {
    phone.Ddd = TOrvLibCmmFuncoes::ToInteger(digits.substr(0, 2));
    phone.Number = TOrvLibCmmFuncoes::ToInt64(digits.substr(2));
  } else {
    phone.Number = TOrvLibCmmFuncoes::ToInt64(digits);
  }
  return phone;
}

std::string Sys::LettersNotAccents(std::string_view str) { return PlainLetters(str); }

std::string Sys::UpperFirstChar(std::string_view s) {
  const std::string lower = LowerCase(s);
  std::string out;
  bool capital = true;
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t len = 1;
    while (i + len < lower.size() && (static_cast<unsigned char>(lower[i + len]) & 0xC0) == 0x80) ++len;
    const std::string_view ch(lower.data() + i, len);
    out += capital ? UpperCase(ch) : std::string(ch);
    capital = ch == " ";
    i += len;
  }
  for (const char* particle : {" da ", " de ", " do ", " das ", " dos ", " e ", " a "})
    out = ReplaceAllNoCase(out, particle, particle);
  return out;
}

// ---------------------------------------------------------------- machine and process

std::string Sys::HostName() { return UpperCase(TOrvLibCmmFuncoes::GetNomeComputador()); }

std::string Sys::LocalIP() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return "";
  std::string last;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) last = text;
  }
  freeaddrinfo(list);
  return last;
}

std::string Sys::GetSerialMotherBoard() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%08X-%08X-%08X", eax, ebx, ecx, edx);
  return text;
#else
  return "";
#endif
}

std::int32_t ToInt(std::string_view text) { return TOrvLibCmmFuncoes::ToInteger(text); }
std::int64_t ToInt64(std::string_view text) { return TOrvLibCmmFuncoes::ToInt64(text); }

}  // namespace orv
