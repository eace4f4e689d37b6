#pragma once
// Conversions and text utilities of the table layer: the parsers behind the
// text accessors of the table classes, blob streams, SQL literals for
// statements built as text, Brazilian documents, amounts in words, padding.
// Stateless; every number and date goes through BrazilianFormat().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmm_types.h"
#include "date_time.h"

namespace orv {

using Extended = long double;                // the column kind Extended
using TStream = std::optional<std::string>;  // a byte stream (bytes in WIN1252) or no stream

// The kind of date literal ToSqlDateTime builds.
enum TTypeDate { tpDate, tpDateTime, dtDateTimeBegin, dtDateTimeEnd };

// Audit action kinds (ordinals 0 to 13).
enum TOrvTipoAuditoria {
  taOutros,
  taIncluir,
  taAlterar,
  taExcluir,
  taConsultar,
  taCancelar,
  taBaixar,
  taEstornoBaixa,
  taEstornoCancelar,
  taConclusao,
  taEstornoConclusao,
  taLogin,
  taLogoff,
  taEmAndamento
};

// The parts of a cheque's CMC-7 line.
struct TOrvCMCCheques {
  std::string Compensacao, Banco, Agencia, ContaCorrente, NumeroCheque, CmcTipo, CmcDv1, CmcDv2, CmcDv3;
  bool operator==(const TOrvCMCCheques&) const = default;
};

class TOrvLibCmmFuncoes {
 public:
  TOrvLibCmmFuncoes() = delete;

  // ---- text to value; none throws, a text that does not convert gives 0
  static std::int32_t ToInteger(std::string_view text);
  static std::int64_t ToInt64(std::string_view text);
  static std::int16_t ToSmallInt(std::string_view text);
  static std::int16_t ToSmallInt(const char* text) { return ToSmallInt(std::string_view(text)); }
  static std::int16_t ToSmallInt(bool value);
  // Every "." removed, then read with the decimal ",": "1.234,5" is 1234.5.
  static double ToDouble(std::string_view text);
  static Extended ToExtended(std::string_view text);
  // An amount held in a double as the decimal it shows (its shortest text),
  // 1234567.89 and not the binary value next to it: what a money column takes
  // at its own scale.
  static Extended ToAmount(double value);
  // Rounded as the mask rounds ("0.00": 2.675 -> 2.68).
  static double ToDouble(double value, std::string_view mask);
  static TDateTime ToDate(std::string_view text);      // dd/mm/yyyy
  static TDateTime ToTime(std::string_view text);      // hh:nn[:ss]
  static TDateTime ToDateTime(std::string_view text);  // dd/mm/yyyy[ hh:nn:ss]
  static TDateTime ToDateXml(std::string_view text);   // yyyy-mm-dd
  static bool ToBoolean(std::string_view text);        // exactly "1"
  static bool ToBoolean(const char* text) { return ToBoolean(std::string_view(text)); }
  static bool ToBoolean(std::int16_t value);      // exactly 1
  static bool ToBooleanS(std::string_view text);  // exactly "S"
  static std::int16_t ToBoolSToSml(std::string_view text);
  // The text in WIN1252, untrimmed; blank text gives no stream.
  static TStream ToStream(std::string_view utf8Text);
  static std::string ToOnlyNumber(std::string_view text);
  static std::int32_t ToOnlyNumberInt(std::string_view text);
  static std::int64_t ToOnlyNumberInt64(std::string_view text);

  // ---- value to text
  static std::string ToDateStr(TDateTime value);      // "dd/mm/yyyy", empty when not above 0
  static std::string ToTimeStr(TDateTime value);      // "hh:mm:ss"
  static std::string ToDateTimeStr(TDateTime value);  // "dd/mm/yyyy hh:mm:ss"
  static std::string ToBooleanStr(bool value);        // "1" / "0"
  // The whole stream decoded to UTF-8; no stream gives "".
  static std::string ToStreamString(const TStream& stream);
  static int GetIndexTipoAuditoria(TOrvTipoAuditoria kind);
  static std::string GetIndexTipoAuditoriaStr(TOrvTipoAuditoria kind);

  // ---- SQL literals; a value can never change the statement
  static std::string ToSql(std::int16_t value);
  static std::string ToSql(std::int32_t value);
  static std::string ToSql(std::int64_t value);
  static std::string ToSql(double value);  // "1234.5", exponent form when very large or small
  static std::string ToSql(Extended value);
  static std::string ToSql(bool value);  // "1" / "0"
  // Trimmed, quoted, inner quotes doubled; "null" when blank.
  static std::string ToSql(std::string_view text);
  static std::string ToSql(const char* text) { return ToSql(std::string_view(text)); }
  static std::string ToSql(const std::string& text) { return ToSql(std::string_view(text)); }
  // A date, a time and a date-time share one C++ type, hence the names.
  static std::string ToSqlDate(TDateTime value);  // 'mm/dd/yyyy' or null
  static std::string ToSqlTime(TDateTime value);  // 'hh:mm:ss' or null
  static std::string ToSqlDateTime(TDateTime value, TTypeDate kind = tpDateTime);
  // One filter condition; throws std::invalid_argument when the field name is
  // not a plain identifier (letters, digits, "_", "$").
  static std::string GetWhere(TOrvSqlWhere kind, std::string_view fieldName, std::string_view value,
                              TFieldType fieldType);
  static std::string GetWhereValue(std::string_view value, TFieldType fieldType);

  // ---- Brazilian documents
  static std::string ToCpf(std::string_view text);      // ddd.ddd.ddd-dd
  static std::string ToCnpj(std::string_view text);     // dd.ddd.ddd/dddd-dd
  static std::string ToCpfCnpj(std::string_view text);  // "XX.XXX.XXX/XXXX-XX" without digits
  static std::string ToCep(std::int32_t value);         // dd.ddd-ddd
  static std::string ToCep(std::string_view text);
  static std::string ToCep(const char* text) { return ToCep(std::string_view(text)); }
  static bool IsCpfValid(std::string_view text);
  static bool IsCnpjValid(std::string_view text);
  static bool IsCpfCnpjValid(std::string_view text);
  static std::string GetPessoaFisJur(std::string_view formattedDocument);  // "J" or "F"
  static TOrvCMCCheques GetCMCCheque(std::string_view text);
  static void Default(TOrvCMCCheques& record);

  // ---- words, text and lists
  static std::string ValorExtenso(Extended amount);
  static std::string GetDataExtenso(TDateTime date);  // "5 de Março de 2024"
  static std::string RemoverAcentos(std::string_view text);
  // Lengths in characters, not bytes.
  static std::string LPad(std::string_view text, std::size_t length, char padding);
  static std::string RPad(std::string_view text, std::size_t length, char padding);
  static void SetListEmail(std::string_view text, std::vector<std::string>& list);
  // Gives the allocator's free memory back to the system; never fails.
  static void TrimAppMemorySize();

  // ---- seldom used
  // Appends "<date> <time>: <text>" to folder + "LogOrvAdm_yyyymmdd.log".
  static void DoSaveLog(std::string_view text, bool enabled, std::string_view folder);
  static std::string GetNomeComputador();  // at most 15 characters
  // A database path on this computer made local ("localhost:/db/x.fdb" -> "/db/x.fdb").
  static std::string GetPathDBFmt(std::string_view localAddress, std::string_view localName, std::string_view path);
  static std::string IsStrValid(std::string_view text, std::string_view alternative);
  static std::string ClearXml(std::string_view text);
  static std::string ToShortString(std::string_view text);  // trimmed, at most 255 characters
  // The date as a packed DOS date-time; 0 outside 1980..2107.
  static std::int32_t ToDate(TDateTime value);
};

}  // namespace orv
