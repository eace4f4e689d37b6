#pragma once
// The one way every tracking carrier writes a field of its answer: one
// CONHECIMENTO_FRETE_TRACKING row (update-or-insert on its key) per field,
// numbered by a running number that a carrier call shares with its fields.
// A blank value makes no row but still uses up its number. The rows are
// kept until Write puts all of them in the caller's transaction, so one
// tracking is written whole or not at all; a field given twice is one row,
// the later value (as the second update-or-insert would leave it).
//
// Of a list of events, at most kTrackingEventsKept are written per freight
// bill and document: the newest (NewestEvents), numbered as if the answer
// held those alone, so an event's name keeps its three digits.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "date_time.h"
#include "dml_conhecimento_frete_tracking.h"
#include "json_value.h"

namespace orv {

class TOrvTrackingFieldWriter {
 public:
  // AUpperCase: the carrier stores its values in upper case.
  TOrvTrackingFieldWriter(bool AUpperCase, std::int32_t AFirstNumber);

  // CONHECIMENTO_FRETE, MOVIMENTO "FAT" and LANCAMENTO of the rows to come.
  void SetDocument(std::int64_t AFreightBillID, std::int64_t AInvoiceID);
  // TIPO_OCORRENCIA: 0 a field of the shipment, 1 an event line.
  void SetKind(std::int16_t AKind) { FValues.SetTIPO_OCORRENCIA(AKind); }
  std::int32_t Number() const { return FNumber; }
  void SetNumber(std::int32_t ANumber) { FNumber = ANumber; }

  // The value is AValue when it is not blank, else the text of AJson's
  // member named ANomeCampo ("" when absent, null or not a plain value).
  void AddTrackingField(const json::Object* AJson, const std::string& AJsonCampo, const std::string& ANomeCampo,
                        const std::string& AValue, const std::string& ADescricao);

  const TOrvDMLConhecimentoFreteTrackingValues& Values() const { return FValues; }
  const std::vector<TOrvDMLConhecimentoFreteTrackingValues>& Rows() const { return FRows; }

  // Writes the rows inside the transaction open on AJoined, kRowsPerStatement
  // a statement (its parameters stay well inside the 64 KB of a message, even
  // with a four-byte character set); a row refused throws the database's
  // fb::FbError.
  void Write(TOrvConnection& AJoined) const;
  static constexpr std::size_t kRowsPerStatement = 25;

 private:
  bool FUpperCase;
  std::int32_t FNumber;
  TOrvDMLConhecimentoFreteTrackingValues FValues;
  std::vector<TOrvDMLConhecimentoFreteTrackingValues> FRows;
  // (document, kind, name) of each row: its place in FRows
  std::map<std::tuple<std::int32_t, std::int32_t, std::int16_t, std::string>, std::size_t> FKeys;
};

// Events written of one list of a tracking answer at most.
inline constexpr std::size_t kTrackingEventsKept = 500;

// The places of the events kept of a list whose events have ADates (0 for an
// event without one): every one while they are no more than AKept, else the
// AKept newest (the latest dates; of equal dates the later in the list), in
// the list's order.
std::vector<std::size_t> NewestEvents(const std::vector<TDateTime>& ADates, std::size_t AKept = kTrackingEventsKept);

// A carrier's answer read by the types its API gives each member: a member
// of another type (a number where a text is given, a text that is no number
// where a number is, a text where a list is) makes the whole answer
// unexpected, and nothing of it is written. An absent or null member is
// none, as before. Its size is the HTTP client's answer cap; the lists are
// walked within the call's deadline (Elements), and of a list of events only
// the newest are written (NewestEvents).
class TTypedAnswer {
 public:
  TTypedAnswer() = default;
  explicit TTypedAnswer(std::chrono::steady_clock::time_point ADeadline) : FDeadline(ADeadline) {}

  // true or false; false when absent or null.
  bool Bool(const json::Object* AJson, const std::string& AName);
  // A text member.
  std::string Text(const json::Object* AJson, const std::string& AName);
  // A number member, or a text written as one (digits, a sign, one "."):
  // its text.
  std::string Number(const json::Object* AJson, const std::string& AName);
  // An identifier or a code, given as a text or as a number: its text.
  std::string Code(const json::Object* AJson, const std::string& AName);
  // An object or an array member; nullptr when absent or null.
  const json::Object* Object(const json::Object* AJson, const std::string& AName);
  const json::Array* Array(const json::Object* AJson, const std::string& AName);
  // An element of a list that must be an object.
  const json::Object* Element(const json::Value& AValue, const std::string& AList);
  // Each element of the list (each an object, Element) given to AEach, while
  // the call's deadline lasts: past it the walk stops and TimedOut is set.
  // False when the walk did not reach the end (TimedOut, or Unexpected).
  bool Elements(const json::Array* AList, const std::string& AName,
                const std::function<void(const json::Object*)>& AEach);

  bool Unexpected() const { return !FWrong.empty(); }
  // The reading ran past the call's deadline: nothing of it is written.
  bool TimedOut() const { return FTimedOut; }
  // AUnexpected (the carrier's "unexpected answer") and the first member of
  // another type with its value, for the clerk and the operator.
  std::string Failure(std::string_view AUnexpected) const;

 private:
  const json::Value* Member(const json::Object* AJson, const std::string& AName) const;
  void Wrong(const std::string& AName, const json::Value& AValue);

  std::string FWrong;
  std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::time_point::max();
  bool FTimedOut = false;
};

// An event's date: "dd/mm/yyyy[ hh:nn[:ss]]" with the process's settings, or
// ISO 8601; 0 when it is neither.
TDateTime EventDate(const std::string& AText);

// The text of a plain member (string, number, true/false); "" for an absent
// or null member, an array or an object.
std::string MemberText(const json::Object* AJson, const std::string& AName);
// The object or array member, or nullptr.
const json::Object* MemberObject(const json::Object* AJson, const std::string& AName);
const json::Array* MemberArray(const json::Object* AJson, const std::string& AName);
// An ISO 8601 member as a local date-time; 0 when absent or not a date.
TDateTime MemberDate(const json::Object* AJson, const std::string& AName);
// "dd/mm/yyyy hh:nn:ss", the time left out at midnight.
std::string DateTimeText(TDateTime AValue);
// "cteDadosOcorrencia" + the number in three digits.
std::string EventFieldName(int ANumber);

}  // namespace orv
