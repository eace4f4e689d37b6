/*
 * Turns text into numbers, dates and byte streams and back, and builds SQL literals, formatted
 * documents and amounts in words. The text parsers fall back to 0 when the input does not convert,
 * and much of the rest builds on them: GetWhere hands each value to GetWhereValue, which parses it
 * by column kind and passes the result to the matching SQL function. Document formatting reduces
 * the text to digits and cuts it by position, and the length of the formatted text later tells a
 * CPF from a CNPJ. Nothing is remembered between calls.
 */
#include "cmm_funcoes.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "format_settings.h"
#include "sql_text.h"
#include "text_utils.h"
#include "codepage.h"

namespace orv {
namespace {

using Cmm = TOrvLibCmmFuncoes;

// The digits of a document read as a 64-bit number, zero-padded to `width`;
// empty when there are none or too many.
std::string paddedDigits(std::string_view text, std::size_t width) {
  // Parsing to a number drops the leading zeros, however many were typed, and the padding puts
  // back what `width` needs: "1234567890" at width 11 becomes "01234567890". A number longer than
  // `width` is not cut.
  std::int64_t n;
  if (!TryStrToInt64(Cmm::ToOnlyNumber(text), n)) return {};
  return Cmm::LPad(std::to_string(n), width, '0');
}

// Pieces of `s` (1-based position, length) joined by the separators between them.
std::string pattern(const std::string& s, std::initializer_list<std::pair<std::size_t, std::size_t>> parts,
                    std::string_view separators) {
  // `separators` needs one character fewer than there are parts. A part that starts past the end
  // of `s` adds nothing, but its separator is still written.
  std::string out;
  std::size_t k = 0;
  for (const auto& [pos, len] : parts) {
    if (k > 0) out += separators[k - 1];
    if (pos - 1 < s.size()) out += s.substr(pos - 1, len);
    ++k;
  }
  return out;
}

// Check digit of the document digits with the given weights.
int checkDigit(std::string_view digits, std::initializer_list<int> weights) {
  // The loop reads one digit per weight, so `digits` must be at least as long as `weights`. For
  // 111444777 with weights 10 down to 2 the sum is 162, 162 % 11 is 8 and the check digit is 3.
  // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
  int sum = 0;
  std::size_t i = 0;
  for (int w : weights) sum += w * (digits[i++] - '0');
  const int c = 11 - sum % 11;
  return c >= 10 ? 0 : c;
}

// Empty text passes, so a caller that needs digits must check the length as well.
bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// In the number tables the index is the digit itself, and slot 0 is empty because a zero is not
// spoken.
constexpr std::array<const char*, 10> kUnits = {"",      "UM",   "DOIS", "TRÊS", "QUATRO",
                                                "CINCO", "SEIS", "SETE", "OITO", "NOVE"};
// Indexed by the units digit of 11 to 19. The number 10 comes from kTens, so slot 0 is never read.
constexpr std::array<const char*, 10> kTeens = {"",       "ONZE",      "DOZE",      "TREZE",   "QUATORZE",
                                                "QUINZE", "DEZESSEIS", "DEZESSETE", "DEZOITO", "DEZENOVE"};
constexpr std::array<const char*, 10> kTens = {"",          "DEZ",      "VINTE",   "TRINTA",  "QUARENTA",
                                               "CINQUENTA", "SESSENTA", "SETENTA", "OITENTA", "NOVENTA"};
// CENTO is the form used before other words; exactly 100 is CEM, which extensoGrupo chooses
// itself.
constexpr std::array<const char*, 10> kHundreds = {
    "",           "CENTO",      "DUZENTOS",   "TREZENTOS",  "QUATROCENTOS",
    "QUINHENTOS", "SEISCENTOS", "SETECENTOS", "OITOCENTOS", "NOVECENTOS"};
constexpr std::array<const char*, 12> kMonthNames = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                                     "Maio",     "Junho",     "Julho",    "Agosto",
                                                     "Setembro", "Outubro",   "Novembro", "Dezembro"};

// Three digits in words; "000" gives empty text.
std::string extensoGrupo(char c, char d, char u) {
  // The three arguments must be characters from '0' to '9', since each becomes a table index by
  // subtracting '0'.
  std::string tens, units, hundreds;
  // Eleven to nineteen are one word, kept in `units` with `tens` left empty, so no " E " is put
  // between them. 10 takes the other branch and becomes DEZ.
  if (d == '1' && u != '0') {
    units = kTeens[static_cast<std::size_t>(u - '0')];
  } else {
    if (d != '0') tens = kTens[static_cast<std::size_t>(d - '0')];
    if (u != '0') units = kUnits[static_cast<std::size_t>(u - '0')];
  }
  // This needs tens and units already filled: 100 gives CEM, while 115 gives CENTO E QUINZE.
  if (c == '1' && tens.empty() && units.empty())
    hundreds = "CEM";
  else if (c != '0')
    hundreds = kHundreds[static_cast<std::size_t>(c - '0')];
  std::string out = hundreds;
  if (!hundreds.empty() && !(tens.empty() && units.empty())) out += " E ";
  out += tens;
  if (!tens.empty() && !units.empty()) out += " E ";
  out += units;
  return out;
}

// The casts to unsigned char are needed because isalpha and isalnum are undefined for negative
// values, which a char holding a UTF-8 byte can have.
bool isIdentifier(std::string_view name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
  return true;
}

// The date parsers return 0 for text that is no date, so 0 and anything below it become an
// unquoted null.
std::string dateLiteral(TDateTime value, std::string_view format) {
  return value > 0 ? SqlQuoted(FormatDateTime(format, value)) : "null";
}

std::string floatLiteral(long double value) {
  // "NAN" or "INF" would read as a column name
  if (!std::isfinite(value)) return "null";
  // A decimal comma would split the value in two inside a statement, so it becomes a point: 1234,5
  // is written 1234.5.
  std::string s = FloatToStr(value);
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

}  // namespace

// ---------------------------------------------------------------- text to value

std::int32_t Cmm::ToInteger(std::string_view text) {
  std::int32_t v = 0;
  return TryStrToInt(text, v) ? v : 0;
}

std::int64_t Cmm::ToInt64(std::string_view text) {
  std::int64_t v = 0;
  return TryStrToInt64(text, v) ? v : 0;
}

std::int16_t Cmm::ToSmallInt(std::string_view text) {
  // A value outside -32768 to 32767 gives 0 instead of wrapping: 40000 would otherwise turn into
  // -25536.
  const std::int32_t v = ToInteger(text);
  return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max()
             ? static_cast<std::int16_t>(v)
             : 0;
}

std::int16_t Cmm::ToSmallInt(bool value) { return value ? 1 : 0; }

double Cmm::ToDouble(std::string_view text) {
  // A long double can lie beyond the range of a double, where the conversion is undefined, so such
  // a value gives 0. The comparison is also false for NaN, which gives 0 too.
  const long double v = ToExtended(text);
  return std::fabs(v) <= std::numeric_limits<double>::max() ? static_cast<double>(v) : 0.0;
}

Extended Cmm::ToExtended(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != BrazilianFormat().ThousandSeparator) s += c;
  long double v = 0;
  return TryStrToFloat(s, v) ? v : 0;
}

// to_chars writes the shortest decimal that reads back as the same double, and from_chars reads
// that decimal at the wider precision. Casting directly would carry over the binary error of the
// double. Both ignore the locale, and 32 characters hold any double in this form.
Extended Cmm::ToAmount(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  Extended amount = 0;
  std::from_chars(text, end, amount);
  return amount;
}

// The rounding happens in the text: the value is formatted by the mask and parsed back, and
// thousand separators added by the mask are dropped again by the parser.
double Cmm::ToDouble(double value, std::string_view mask) { return ToDouble(FormatFloat(mask, value)); }

TDateTime Cmm::ToDate(std::string_view text) {
  TDateTime v = 0;
  return TryStrToDate(text, v) ? v : 0;
}

TDateTime Cmm::ToTime(std::string_view text) {
  TDateTime v = 0;
  return TryStrToTime(text, v) ? v : 0;
}

TDateTime Cmm::ToDateTime(std::string_view text) {
  TDateTime v = 0;
  return TryStrToDateTime(text, v) ? v : 0;
}

TDateTime Cmm::ToDateXml(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '-') c = '/';
  return ToDate(s);
}

bool Cmm::ToBoolean(std::string_view text) { return text == "1"; }
bool Cmm::ToBoolean(std::int16_t value) { return value == 1; }
bool Cmm::ToBooleanS(std::string_view text) { return text == "S"; }
std::int16_t Cmm::ToBoolSToSml(std::string_view text) { return ToBooleanS(text) ? 1 : 0; }

TStream Cmm::ToStream(std::string_view utf8Text) {
  if (Trim(utf8Text).empty()) return std::nullopt;
  return text::utf8ToWin1252(utf8Text);
}

// Signs and separators go too, so "-12,50" gives "1250"; text without digits gives an empty
// string.
std::string Cmm::ToOnlyNumber(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::int32_t Cmm::ToOnlyNumberInt(std::string_view text) { return ToInteger(ToOnlyNumber(text)); }
std::int64_t Cmm::ToOnlyNumberInt64(std::string_view text) { return ToInt64(ToOnlyNumber(text)); }

// ---------------------------------------------------------------- value to text

std::string Cmm::ToDateStr(TDateTime value) { return value > 0 ? FormatDateTime("dd/mm/yyyy", value) : ""; }
std::string Cmm::ToTimeStr(TDateTime value) { return value > 0 ? FormatDateTime("hh:mm:ss", value) : ""; }
std::string Cmm::ToDateTimeStr(TDateTime value) {
  return value > 0 ? FormatDateTime("dd/mm/yyyy hh:mm:ss", value) : "";
}
std::string Cmm::ToBooleanStr(bool value) { return value ? "1" : "0"; }

std::string Cmm::ToStreamString(const TStream& stream) { return stream ? text::win1252ToUtf8(*stream) : ""; }

// The number is the position in the enumeration, so inserting or reordering kinds changes it:
// taIncluir is 1 and taLogin is 11.
int Cmm::GetIndexTipoAuditoria(TOrvTipoAuditoria kind) { return static_cast<int>(kind); }
std::string Cmm::GetIndexTipoAuditoriaStr(TOrvTipoAuditoria kind) {
  return std::to_string(GetIndexTipoAuditoria(kind));
}

// ---------------------------------------------------------------- SQL literals

std::string Cmm::ToSql(std::int16_t value) { return std::to_string(value); }
std::string Cmm::ToSql(std::int32_t value) { return std::to_string(value); }
std::string Cmm::ToSql(std::int64_t value) { return std::to_string(value); }
std::string Cmm::ToSql(double value) { return floatLiteral(value); }
std::string Cmm::ToSql(Extended value) { return floatLiteral(value); }
std::string Cmm::ToSql(bool value) { return value ? "1" : "0"; }

std::string Cmm::ToSql(std::string_view text) {
  const auto t = Trim(text);
  return t.empty() ? "null" : SqlQuoted(t);
}

std::string Cmm::ToSqlDate(TDateTime value) { return dateLiteral(value, "mm/dd/yyyy"); }
std::string Cmm::ToSqlTime(TDateTime value) { return dateLiteral(value, "hh:nn:ss"); }

// dtDateTimeBegin and dtDateTimeEnd keep the day but replace the time with the first or last
// second of that day, which suits the two ends of a range. The inner quotes in those masks mark
// the time as fixed text. tpDateTime takes the default branch and keeps its own time.
std::string Cmm::ToSqlDateTime(TDateTime value, TTypeDate kind) {
  switch (kind) {
    case tpDate:
      return dateLiteral(value, "mm/dd/yyyy");
    case dtDateTimeBegin:
      return dateLiteral(value, "mm/dd/yyyy '00:00:00'");
    case dtDateTimeEnd:
      return dateLiteral(value, "mm/dd/yyyy '23:59:59'");
    default:
      return dateLiteral(value, "mm/dd/yyyy hh:nn:ss");
  }
}

std::string Cmm::GetWhere(TOrvSqlWhere kind, std::string_view fieldName, std::string_view value, TFieldType fieldType) {
  // The field name goes into the statement as it stands, unlike the value, which becomes a
  // literal, so it is checked before any text is built.
  if (!isIdentifier(fieldName)) throw std::invalid_argument("nome de campo inválido: " + std::string(fieldName));
  const std::string field(fieldName);
  switch (kind) {
    case swIntervalo:
    case swIntervaloNot: {
      // An interval arrives as two values joined by '^': "10^20" for an ftInteger column gives
      // "between 10 and 20". Without a caret the whole text is the first bound and the second is
      // empty.
      const auto caret = value.find('^');
      const auto first = value.substr(0, caret);
      const auto second = caret == std::string_view::npos ? std::string_view() : value.substr(caret + 1);
      return field + " " + (kind == swIntervaloNot ? "not" : "") + " between " + GetWhereValue(first, fieldType) +
             " and " + GetWhereValue(second, fieldType);
    }
    case swIgual:
      return field + "  = " + GetWhereValue(value, fieldType);
    default:
      return "";
  }
}

// Numbers and dates are parsed and written out again, so only the converted value reaches the
// statement: "abc" gives 0 for ftInteger and null for ftDate. The type returned by the numeric
// parser selects the ToSql overload, so changing that type also changes how the literal is
// written.
std::string Cmm::GetWhereValue(std::string_view value, TFieldType fieldType) {
  switch (fieldType) {
    case ftSmallint:
    case ftShortint:
      return ToSql(ToSmallInt(value));
    case ftInteger:
      return ToSql(ToInteger(value));
    case ftLargeint:
      return ToSql(ToInt64(value));
    case ftFloat:
    case ftCurrency:
    case ftSingle:
      return ToSql(ToDouble(value));
    case ftExtended:
    case ftBCD:
    case ftFMTBcd:
      return ToSql(ToExtended(value));
    case ftDate:
      return ToSqlDate(ToDate(value));
    case ftTime:
      return ToSqlTime(ToTime(value));
    case ftDateTime:
    case ftTimeStamp:
      return ToSqlDateTime(ToDateTime(value));
    default:
      // texts, and every kind without a literal of its own, go in quotes
      return ToSql(value);
  }
}

// ---------------------------------------------------------------- documents

std::string Cmm::ToCpf(std::string_view text) {
  // Eleven digits are cut 3-3-3-2, so "11144477735" becomes "111.444.777-35". Text without digits
  // stays empty, which ToCpfCnpj relies on to choose its placeholder.
  const auto s = paddedDigits(text, 11);
  return s.empty() ? s : pattern(s, {{1, 3}, {4, 3}, {7, 3}, {10, 2}}, "..-");
}

std::string Cmm::ToCnpj(std::string_view text) {
  const auto s = paddedDigits(text, 14);
  return s.empty() ? s : pattern(s, {{1, 2}, {3, 3}, {6, 3}, {9, 4}, {13, 2}}, "../-");
}

std::string Cmm::ToCpfCnpj(std::string_view text) {
  // Up to 11 digits count as a CPF and 12 or more as a CNPJ, counted as typed, before any zero
  // padding.
  const auto out = ToOnlyNumber(text).size() < 12 ? ToCpf(text) : ToCnpj(text);
  return out.empty() ? "XX.XXX.XXX/XXXX-XX" : out;
}

std::string Cmm::ToCep(std::int32_t value) {
  // An integer loses its leading zeros and the padding restores them: 1234567 becomes "01234567"
  // and then "01.234-567".
  return pattern(LPad(std::to_string(value), 8, '0'), {{1, 2}, {3, 3}, {6, 3}}, ".-");
}

std::string Cmm::ToCep(std::string_view text) { return ToCep(ToOnlyNumberInt(text)); }

bool Cmm::IsCpfValid(std::string_view text) {
  const std::string d = ToOnlyNumber(text);
  if (d.empty()) return false;
  // A short text gets nine zeros as its base so that checkDigit has enough digits to read; the
  // length test in the return then rejects it.
  const std::string k = d.size() >= 9 ? d.substr(0, 9) : std::string(9, '0');
  const int c1 = checkDigit(k, {10, 9, 8, 7, 6, 5, 4, 3, 2});
  // The second digit is calculated over the nine digits plus the first calculated digit, not the
  // typed one: 111444777 gives 3, then 1114447773 gives 5, so the valid ending is 35.
  const int c2 = checkDigit(k + static_cast<char>('0' + c1), {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
  return d.size() >= 11 && d[9] - '0' == c1 && d[10] - '0' == c2;
}

bool Cmm::IsCnpjValid(std::string_view text) {
  const std::string d = ToOnlyNumber(text);
  // The length is tested before anything else because the steps below read digits up to index 13.
  if (d.size() < 14 || !allDigits(d)) return false;
  const std::string k = d.substr(0, 12);
  // Read from the right, the weights run from 2 to 9 and then start again at 2.
  const int c1 = checkDigit(k, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  const int c2 = checkDigit(k + static_cast<char>('0' + c1), {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  return d[12] - '0' == c1 && d[13] - '0' == c2;
}

bool Cmm::IsCpfCnpjValid(std::string_view text) {
  // The formatted length decides: 18 characters for a CNPJ, 14 for a CPF. Text without digits
  // gives the 18-character XX placeholder, which IsCnpjValid rejects because it holds no digits.
  const auto formatted = ToCpfCnpj(text);
  return formatted.size() == 18 ? IsCnpjValid(formatted) : IsCpfValid(formatted);
}

// Only the length is looked at, so the document must already be formatted: a bare 14-digit CNPJ
// would give "F".
std::string Cmm::GetPessoaFisJur(std::string_view formattedDocument) {
  return formattedDocument.size() == 18 ? "J" : "F";
}

TOrvCMCCheques Cmm::GetCMCCheque(std::string_view text) {
  TOrvCMCCheques r;
  const std::string d = ToOnlyNumber(Trim(text));
  if (d.empty()) return r;
  // Positions are 1-based and count digits only, as everything else was removed above. A full line
  // has 30 digits; a shorter one leaves the later fields cut or empty.
  auto part = [&](std::size_t pos, std::size_t len) {
    return pos - 1 < d.size() ? std::string(Trim(std::string_view(d).substr(pos - 1, len))) : std::string();
  };
  r.Banco = part(1, 3);
  r.Agencia = part(4, 4);
  r.CmcDv2 = part(8, 1);
  r.Compensacao = part(9, 3);
  r.NumeroCheque = part(12, 6);
  r.CmcTipo = part(18, 1);
  r.CmcDv1 = part(19, 1);
  r.ContaCorrente = part(20, 10);
  r.CmcDv3 = part(30, 1);
  return r;
}

void Cmm::Default(TOrvCMCCheques& record) { record = {}; }

// ---------------------------------------------------------------- words, text and lists

std::string Cmm::ValorExtenso(Extended amount) {
  static const std::string kOutOfRange =
      "O valor está fora do intervalo permitido. O número deve ser maior ou igual a zero e menor que 999.999,99."
      " Se não for corrigido o número não será escrito por extenso.";
  // The mask fixes the layout read by index below: six integer digits, the separator at index 6
  // and the cents at 7 and 8.
  const std::string s = FormatFloat("000000.00", amount);  // "001234,56"
  // A length other than 9 means the digits are not where those indexes expect them, so the amount
  // is refused as well.
  if (amount < 0 || amount > 999999.99L || s.size() != 9) return kOutOfRange;
  if (amount == 0) return "";
  // Thousands, hundreds and cents share one function, the cents with a zero in the hundreds place.
  // 1234.56 gives UM, DUZENTOS E TRINTA E QUATRO and CINQUENTA E SEIS.
  const std::string m = extensoGrupo(s[0], s[1], s[2]);
  const std::string h = extensoGrupo(s[3], s[4], s[5]);
  const std::string c = extensoGrupo('0', s[7], s[8]);
  std::string result = m;
  // whole thousands read "UM MIL", never just "UM"
  if (!m.empty()) result += h.empty() ? " MIL" : " MIL E ";
  if (!(m + h).empty()) result += h;
  if (c.empty()) return result;
  // Without a whole part the cents stand alone, with no leading " E ".
  result = (m + h).empty() ? c : result + " E " + c;
  return "(" + result + ")";
}

std::string Cmm::GetDataExtenso(TDateTime date) {
  // DecodeDateTime throws std::out_of_range for a value that is no date, so the month is in range
  // when it indexes the table. The value 0 reads as 30 de Dezembro de 1899.
  const auto p = DecodeDateTime(date);
  return std::to_string(p.day) + " de " + kMonthNames[static_cast<std::size_t>(p.month - 1)] + " de " +
         std::to_string(p.year);
}

std::string Cmm::RemoverAcentos(std::string_view text) { return StripAccents(Trim(text)); }

std::string Cmm::LPad(std::string_view text, std::size_t length, char padding) {
  // Counting bytes would pad accented text too little: "MÊS" is three characters in four bytes, so
  // a length of 5 adds two. The subtraction is unsigned and must not run when the text is already
  // long enough; such text is returned whole, never cut.
  const std::size_t n = text::utf8Length(text);
  return n >= length ? std::string(text) : std::string(length - n, padding) + std::string(text);
}

std::string Cmm::RPad(std::string_view text, std::size_t length, char padding) {
  const std::size_t n = text::utf8Length(text);
  return n >= length ? std::string(text) : std::string(text) + std::string(length - n, padding);
}

void Cmm::SetListEmail(std::string_view text, std::vector<std::string>& list) {
  // Spaces are removed everywhere, also inside an entry. New entries go after those `list` already
  // holds.
  std::string noBlanks;
  for (char c : text)
    if (c != ' ') noBlanks += c;
  std::string_view rest = Trim(noBlanks);
  if (rest.find(';') == std::string_view::npos) {
    list.emplace_back(rest);
    return;
  }
  // "a;b;" adds a and b: what follows the last ';' is added only when not empty, while an empty
  // entry between two ';' is kept.
  for (auto semi = rest.find(';'); semi != std::string_view::npos; semi = rest.find(';')) {
    list.emplace_back(rest.substr(0, semi));
    rest.remove_prefix(semi + 1);
  }
  if (!rest.empty()) list.emplace_back(rest);
}

// ---------------------------------------------------------------- seldom used

void Cmm::DoSaveLog(std::string_view text, bool enabled, std::string_view folder) {
  if (!enabled) return;
  const TDateTime now = Now();
  const auto& fs = BrazilianFormat();
  // The folder is joined as it stands, so it must end with its separator. The date in the name
  // starts a new file each day.
  const std::string file = std::string(folder) + "LogOrvAdm_" + FormatDateTime("yyyymmdd", now) + ".log";
  // By default a stream that fails to open throws nothing, so a missing folder loses the line
  // without stopping the caller.
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << FormatDateTime(fs.ShortDateFormat, now) << ' ' << FormatDateTime(fs.LongTimeFormat, now) << ": " << text
      << '\n';
}

std::string Cmm::GetNomeComputador() {
  // gethostname may leave a cut name unterminated; the zeroed array and the byte held back below
  // guarantee the terminator.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return std::string(name).substr(0, 15);
}

std::string Cmm::GetPathDBFmt(std::string_view localAddress, std::string_view localName, std::string_view path) {
  // Prefixes go regardless of case; the path keeps its own, file names here
  // being case-sensitive.
  std::string out(path);
  for (const std::string& prefix : {std::string("127.0.0.1:"), std::string("localhost:"),
                                    std::string(localAddress) + ":", std::string(localName) + ":"}) {
    // An empty address or name leaves just ":" as the prefix, and replacing that would strip every
    // colon from the path.
    if (prefix.size() > 1) out = ReplaceAllNoCase(out, prefix, "");
  }
  return out;
}

std::string Cmm::IsStrValid(std::string_view text, std::string_view alternative) {
  return std::string(text.empty() ? alternative : text);
}

std::string Cmm::ClearXml(std::string_view text) {
  std::string s(text);
  for (const char* gone : {">", "<", "\r", "\n", "´", "`", "ª", "Ø", ";", "^", "~"}) s = ReplaceAll(s, gone, "");
  // "#13" and "#10" must come before "#", which would otherwise leave their digits behind. The
  // entries are strings because signs such as "§" take more than one byte in UTF-8.
  for (const char* blank :
       {"#13", "#10", "§", "£", "¢", "¬", "º", "!", "?", ":", "_", "#", "%", "¨", "*", "$", "'", "°", "\""})
    s = ReplaceAll(s, blank, " ");
  s = ReplaceAll(s, "&", "E");
  return std::string(Trim(s));
}

std::string Cmm::ToShortString(std::string_view text) { return text::utf8Left(Trim(text), 255); }

std::int32_t Cmm::ToDate(TDateTime value) {
  const auto p = DecodeDateTime(value);
  if (p.year < 1980 || p.year > 2107) return 0;
  // The years since 1980 take the top seven bits, the month four and the day five: 05/03/2024
  // gives 44 * 512 + 3 * 32 + 5 = 22629.
  const auto date = static_cast<std::uint32_t>(((p.year - 1980) << 9) | (p.month << 5) | p.day);
  // Seconds have only five bits and are stored halved, so 14:30:11 reads back as 14:30:10.
  const auto time = static_cast<std::uint32_t>((p.hour << 11) | (p.minute << 5) | (p.second / 2));
  // From 2044 on the top bit is set and the result is negative, so packed values do not sort by
  // date as signed numbers.
  return static_cast<std::int32_t>(date << 16 | time);
}

}  // namespace orv
