/*
 * Turns a table class's definition into the description the remote layer calls it by. Operations
 * builds a map of what a table can offer, and TableRemoteClass publishes only the methods the
 * definition lists, after checking that the signatures agree. A call brings its arguments as
 * Values; the operation's body unpacks them and acts on a TOrvSrvDbaTable, reaching columns by
 * index. Key numbers link separate calls: one drawn with Sequence(1) is noted in the caller's
 * session, and an insert can redeem it once. The definition must outlive the description, whose
 * lambdas refer to it.
 */
#include "table_remote_class.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <stdexcept>

#include "remote_session.h"
#include "table_row_scope.h"

namespace orv {
namespace {

using remote::Kind;
using remote::Value;

// Single travels as Double, as it does in the column version below, so a method list that says
// Single agrees with a Single column.
Kind KindOf(RemoteType type) {
  switch (type) {
    case RemoteType::None: return Kind::None;
    case RemoteType::Boolean: return Kind::Boolean;
    case RemoteType::Integer: return Kind::Integer;
    case RemoteType::SmallInt: return Kind::SmallInt;
    case RemoteType::Int64: return Kind::Int64;
    case RemoteType::Single: return Kind::Double;
    case RemoteType::DateTime: return Kind::DateTime;
    case RemoteType::String: return Kind::String;
    case RemoteType::Stream: return Kind::Stream;
  }
  return Kind::None;
}

// The kind a column's plain accessors carry.
Kind KindOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Integer: return Kind::Integer;
    case ColumnKind::SmallInt: return Kind::SmallInt;
    case ColumnKind::Extended:
    case ColumnKind::Single: return Kind::Double;
    case ColumnKind::DateTime: return Kind::DateTime;
    case ColumnKind::String:
    case ColumnKind::Text: return Kind::String;
    case ColumnKind::Blob: return Kind::Stream;
  }
  return Kind::None;
}

using Body = std::function<Value(TOrvSrvDbaTable&, std::vector<Value>&)>;

// A remote caller takes the generator's next number (1) or reads the one it
// would give (0); any other step would move it back or jump it.
std::int64_t Step(const Value& v) {
  // std::get throws std::bad_variant_access for another kind, so the arguments must already match
  // the declared kinds.
  const std::int64_t step = std::get<std::int64_t>(v);
  if (step != 0 && step != 1) {
    throw remote::ArgumentError("Incremento " + std::to_string(step) +
                                " não permitido: informe 1 para o próximo número ou 0 para consultar");
  }
  return step;
}

// The numbers of a generator Sequence(1) handed the current session, its
// last kHandedKept; an Insert takes one of them as its key once.
constexpr std::size_t kHandedKept = 64;
// One lock for all sessions and generators. It covers the whole read, change and write of a list;
// without it two calls in one session could read the same list and one number would be lost.
std::mutex g_handedMutex;

// The key holds the generator's name, not the table's, so tables that share a generator share one
// list.
std::string HandedItem(std::string_view generator) { return "Sequence." + std::string(generator); }

// Reads the comma-separated text back, oldest first: "12,15" gives 12 and 15. Missing or empty
// text gives an empty list.
std::vector<std::int64_t> HandedNumbers(const remote::Session& session, std::string_view generator) {
  std::vector<std::int64_t> numbers;
  const auto text = session.GetData(HandedItem(generator));
  if (!text) return numbers;
  std::size_t from = 0;
  while (from < text->size()) {
    const auto comma = text->find(',', from);
    const std::string item = text->substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    std::int64_t value = 0;
    // from_chars reports failure without throwing, so an empty or overflowing item is skipped.
    if (std::from_chars(item.data(), item.data() + item.size(), value).ec == std::errc()) numbers.push_back(value);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return numbers;
}

void KeepHanded(remote::Session& session, std::string_view generator, const std::vector<std::int64_t>& numbers) {
  std::string text;
  for (const auto n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
  session.PutData(HandedItem(generator), std::move(text));
}

// Without a current session nothing is noted, and TakeHanded would then refuse the number.
void NoteHanded(std::string_view generator, std::int64_t number) {
  const auto session = remote::CurrentSession();
  if (!session) return;
  const std::lock_guard lock(g_handedMutex);
  auto numbers = HandedNumbers(*session, generator);
  numbers.push_back(number);
  // The oldest numbers go first: a 65th entry makes the size 65, and one element is erased from
  // the front.
  if (numbers.size() > kHandedKept) numbers.erase(numbers.begin(), numbers.end() - kHandedKept);
  KeepHanded(*session, generator, numbers);
}

// Finding the number also strikes it out, so asking a second time for the same number gives false.
bool TakeHanded(std::string_view generator, std::int64_t number) {
  const auto session = remote::CurrentSession();
  if (!session) return false;
  const std::lock_guard lock(g_handedMutex);
  auto numbers = HandedNumbers(*session, generator);
  const auto it = std::find(numbers.begin(), numbers.end(), number);
  if (it == numbers.end()) return false;
  numbers.erase(it);
  KeepHanded(*session, generator, numbers);
  return true;
}

// The body reads its arguments by position and kind, so the arguments list must describe exactly
// what the body unpacks.
struct Operation {
  std::vector<Kind> arguments;
  Kind result = Kind::None;
  Body body;
};

// The alternative returned for each kind has to match KindOf(ColumnKind), which is what the method
// declares as its result.
Value Get(const TOrvSrvDbaTable& t, std::size_t i, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Integer: return t.integerAt(i);
    case ColumnKind::SmallInt: return t.smallIntAt(i);
    case ColumnKind::Extended: return static_cast<double>(t.extendedAt(i));
    case ColumnKind::Single: return static_cast<double>(t.amountAt(i));
    case ColumnKind::DateTime: return remote::DateTime{t.dateTimeAt(i)};
    case ColumnKind::String:
    case ColumnKind::Text: return t.textAt(i);
    case ColumnKind::Blob: return t.streamAt(i);
  }
  return {};
}

// Takes v by non-const reference because the Blob case moves the stream out of it.
void Set(TOrvSrvDbaTable& t, std::size_t i, ColumnKind kind, Value& v) {
  switch (kind) {
    case ColumnKind::Integer: t.setIntegerAt(i, std::get<std::int32_t>(v)); break;
    case ColumnKind::SmallInt: t.setSmallIntAt(i, std::get<std::int16_t>(v)); break;
    case ColumnKind::Extended: t.setExtendedAt(i, std::get<double>(v)); break;
    case ColumnKind::Single: {
      // within a float's range, and an amount as the decimal sent: a column
      // over a scaled NUMERIC takes every cent of it
      const double value = std::get<double>(v);
      // Called for its range check alone; the result is dropped and the amount is made from the
      // double. As a float, 1234567.89 would become 1234567.875.
      remote::ToSingle(value);
      t.setAmountAt(i, TOrvLibCmmFuncoes::ToAmount(value));
      break;
    }
    case ColumnKind::DateTime: t.setDateTimeAt(i, std::get<remote::DateTime>(v).days); break;
    case ColumnKind::String:
    case ColumnKind::Text: {
      // a text that does not fit its column is the caller's mistake: 400
      t.CheckText(i, std::get<std::string>(v));
      t.setTextAt(i, std::get<std::string>(v));
      break;
    }
    case ColumnKind::Blob: t.setStreamAt(i, std::move(std::get<remote::Stream>(v))); break;
  }
}

// Everything a table class can offer remotely, by method name.
std::map<std::string, Operation, std::less<>> Operations(const TableDef& def) {
  // std::less<> lets TableRemoteClass search by a string view without building a std::string.
  std::map<std::string, Operation, std::less<>> ops;
  // The comma expression runs the call, then yields an empty Value as the result of a method
  // without one.
  ops["Default"] = {{}, Kind::None, [](TOrvSrvDbaTable& t, auto&) { return t.Default(), Value(); }};
  ops["Insert"] = {{}, Kind::Boolean, [](TOrvSrvDbaTable& t, auto&) { return Value(t.Insert()); }};
  ops["Update"] = {{}, Kind::Boolean, [](TOrvSrvDbaTable& t, auto&) { return Value(t.Update()); }};
  ops["Delete"] = {{}, Kind::Boolean, [](TOrvSrvDbaTable& t, auto&) { return Value(t.Delete()); }};
  ops["Select"] = {{Kind::Boolean}, Kind::Boolean,
                   [](TOrvSrvDbaTable& t, auto& a) { return Value(t.Select(std::get<bool>(a[0]))); }};
  // a number taken is the session's to insert under
  const auto sequence = [&def](TOrvSrvDbaTable& t, const Value& step) {
    // Checked before the generator is touched, so a refused step draws nothing.
    const std::int64_t inc = Step(step);
    const std::int64_t number = t.Sequence(inc);
    // A number only looked at with step 0 is not noted, since it has not been drawn.
    if (inc == 1 && def.keyGenerated) NoteHanded(def.generator, number);
    return number;
  };
  ops["Sequence"] = {{Kind::Int64}, Kind::Int64,
                     [sequence](TOrvSrvDbaTable& t, auto& a) { return Value(sequence(t, a[0])); }};
  ops["SequenceStr"] = {{Kind::Int64}, Kind::String, [sequence](TOrvSrvDbaTable& t, auto& a) {
                          return Value(std::to_string(sequence(t, a[0])));
                        }};
  ops["Close"] = {{}, Kind::None, [](TOrvSrvDbaTable& t, auto&) { return t.Close(), Value(); }};
  ops["GetMensagem"] = {{}, Kind::String, [](TOrvSrvDbaTable& t, auto&) { return Value(t.GetMensagem()); }};
  // A prop named Total would give SetTotal and GetTotal, plus SetTotalStr and GetTotalStr when the
  // column has text accessors. The lambdas copy the index and kind because they outlive the loop.
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    const std::string prop(c.prop);
    const Kind kind = KindOf(c.kind);
    const ColumnKind ck = c.kind;
    ops["Set" + prop] = {{kind}, Kind::None, [i, ck](TOrvSrvDbaTable& t, auto& a) { return Set(t, i, ck, a[0]), Value(); }};
    ops["Get" + prop] = {{}, kind, [i, ck](TOrvSrvDbaTable& t, auto&) { return Get(t, i, ck); }};
    if (c.hasTextAccessors()) {
      ops["Set" + prop + "Str"] = {{Kind::String}, Kind::None, [i, ck](TOrvSrvDbaTable& t, auto& a) {
                                     // a caller's text the column would hold changed: 400
                                     if (ck == ColumnKind::Blob) t.CheckText(i, std::get<std::string>(a[0]));
                                     return t.setStrAt(i, std::get<std::string>(a[0])), Value();
                                   }};
      ops["Get" + prop + "Str"] = {{}, Kind::String, [i](TOrvSrvDbaTable& t, auto&) { return Value(t.strAt(i)); }};
    }
  }
  return ops;
}

}  // namespace

remote::ClassInfo TableRemoteClass(const TableClassInfo& info) {
  const TableDef& def = *info.definition;
  auto ops = Operations(def);
  std::vector<remote::MethodInfo> methods;
  methods.reserve(def.remoteMethods.size());
  for (const RemoteMethod& m : def.remoteMethods) {
    const auto it = ops.find(m.name);
    // None means an empty argument list, not one argument of kind None; a listed method takes one
    // argument at most.
    const std::vector<Kind> arguments =
        m.argument == RemoteType::None ? std::vector<Kind>{} : std::vector<Kind>{KindOf(m.argument)};
    // A listed name that is unknown, or whose signature differs, stops the description from being
    // built instead of failing at the first call.
    if (it == ops.end() || it->second.arguments != arguments || it->second.result != KindOf(m.result)) {
      throw std::logic_error(std::string(def.className) + "." + std::string(m.name) +
                             ": the remote method list and the table engine disagree");
    }
    remote::MethodInfo method;
    method.name = std::string(m.name);
    method.arguments = arguments;
    method.result = it->second.result;
    // The body is moved out of the map, so a method name may stand in remoteMethods only once.
    method.invoke = [body = std::move(it->second.body)](void* self, std::vector<Value>& args) {
      return body(*static_cast<TOrvSrvDbaTable*>(self), args);
    };
    methods.push_back(std::move(method));
  }
  // every instance acts for its caller (table_row_scope.h)
  return remote::ClassInfo(std::string(def.className),
                           [create = info.create, &def] {
                             // The row guard and the key check are set before the instance is
                             // handed out, so no remote call can reach a table without them.
                             auto table = create();
                             table->SetRowGuard(TableRowScope(def));
                             // a key the generator gives is drawn by the server
                             table->SetKeyFromGenerator([&def](std::int64_t number) {
                               // True only for a number this session drew and has not yet used.
                               return TakeHanded(def.generator, number);
                             });
                             return remote::Instance(std::move(table));
                           },
                           std::move(methods));
}

}  // namespace orv
