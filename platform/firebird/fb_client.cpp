#include "fb_client.h"

#include <ibase.h>

#include <atomic>
#include <string_view>
#include <vector>

#include "codepage.h"

using namespace Firebird;

namespace orv::fb::client {
namespace {

std::vector<std::intptr_t> gdsCodes(const std::intptr_t* v) {
  std::vector<std::intptr_t> codes;
  while (v && *v != isc_arg_end) {
    const auto arg = v[0];
    if (arg == isc_arg_gds) codes.push_back(v[1]);
    v += (arg == isc_arg_cstring) ? 3 : 2;
  }
  return codes;
}

// Firebird 3's failure of a statement that waited for the transaction that
// deleted its row, which then committed: the engine's words under the code of
// a free text (isc_random), first (a procedure's or trigger's place may
// follow). The other writer got through, as in an update conflict.
bool deletedByWriterWaitedFor(const std::intptr_t* v) {
  if (!v || v[0] != isc_arg_gds || v[1] != isc_random) return false;
  std::string_view text;
  if (v[2] == isc_arg_string) text = reinterpret_cast<const char*>(v[3]);
  else if (v[2] == isc_arg_cstring) text = {reinterpret_cast<const char*>(v[4]), static_cast<std::size_t>(v[3])};
  return text == "cannot update erased record";
}

std::string toUtf8Message(const char* text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return orv::text::isValidUtf8(s) ? s : orv::text::win1252ToUtf8(s);
}

// Runs the call that ends p; when it fails, p is only released.
template <class T, class End>
void endOrRelease(T* p, End&& end) noexcept {
  IStatus* status = master()->getStatus();
  CheckStatusWrapper st(status);
  end(p, &st);
  if (st.getState() & IStatus::STATE_ERRORS) p->release();
  status->dispose();
}

std::atomic<int> g_openAttachments{0};

}  // namespace

void countAttached() noexcept { ++g_openAttachments; }
void countEnded() noexcept { --g_openAttachments; }
int openAttachments() noexcept { return g_openAttachments.load(); }

IMaster* master() {
  static IMaster* m = fb_get_master_interface();
  return m;
}

void Deleter::operator()(IXpbBuilder* p) const noexcept { p->dispose(); }
void Deleter::operator()(IMessageMetadata* p) const noexcept { p->release(); }
void Deleter::operator()(IMetadataBuilder* p) const noexcept { p->release(); }

void Deleter::operator()(IBlob* p) const noexcept {
  // a blob being written is dropped, one being read just closed
  endOrRelease(p, [](IBlob* b, CheckStatusWrapper* st) { b->cancel(st); });
}

void Deleter::operator()(IResultSet* p) const noexcept {
  endOrRelease(p, [](IResultSet* r, CheckStatusWrapper* st) { r->close(st); });
}

void Deleter::operator()(IStatement* p) const noexcept {
  endOrRelease(p, [](IStatement* s, CheckStatusWrapper* st) { s->free(st); });
}

void Deleter::operator()(ITransaction* p) const noexcept {
  endOrRelease(p, [](ITransaction* t, CheckStatusWrapper* st) { t->rollback(st); });
}

void Deleter::operator()(IAttachment* p) const noexcept {
  endOrRelease(p, [](IAttachment* a, CheckStatusWrapper* st) { a->detach(st); });
  countEnded();
}

FbError toError(IStatus* status) {
  char buf[4096];
  master()->getUtilInterface()->formatStatus(buf, sizeof buf, status);
  const std::intptr_t* errors = status->getErrors();
  auto codes = gdsCodes(errors);
  const int sqlCode = static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors)));
  ErrorKind kind = classifyCodes(codes);
  if (kind == ErrorKind::Other && sqlCode == -204) kind = ErrorKind::NotFound;
  if (kind == ErrorKind::Other && deletedByWriterWaitedFor(errors)) kind = ErrorKind::LockConflict;
  return FbError(toUtf8Message(buf), std::move(codes), sqlCode, kind);
}

void raise(IStatus* status) { throw toError(status); }

void fail(std::string text, ErrorKind kind) { throw FbError(std::move(text), {}, 0, kind); }

}  // namespace orv::fb::client
