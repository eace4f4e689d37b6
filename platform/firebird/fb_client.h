#pragma once
// The Firebird client's object interface as this layer uses it, for the
// layer's own sources only: the master interface, a throwing status, the end
// of a handle's object, and the client's errors turned into FbError.
//
// Ownership: a client object that ends with a call of its own (commit,
// rollback, close, free, detach) is released by the client when that call
// succeeds. The owner makes the call through finish(); when an error comes
// first, the handle's deleter ends the object as well as it can and releases it.
#include <firebird/Interface.h>

#include <memory>
#include <string>

#include "fb_error.h"
#include "fb_handle.h"

namespace orv::fb::client {

Firebird::IMaster* master();

// A status wrapper that throws Firebird::FbException and gives its status back.
class Status {
 public:
  Status() : st_(master()->getStatus()) {}
  ~Status() { st_.dispose(); }
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  Firebird::ThrowStatusWrapper* operator&() { return &st_; }

 private:
  Firebird::ThrowStatusWrapper st_;
};

// Runs the call that ends the object, e.g. finish(tra, [](auto* t, auto* st) { t->commit(st); }).
// On success the client has released the object and the handle lets go; on
// failure the error is thrown and the handle still owns the object.
template <class T, class End>
void finish(Handle<T>& handle, End&& end) {
  Status st;
  end(handle.get(), &st);
  (void)handle.release();
}

// Attachments this layer made that have not ended yet (the idle ones of a
// pool included): counted as they are made and as they end.
void countAttached() noexcept;
void countEnded() noexcept;
int openAttachments() noexcept;

// The error in a client status as an FbError.
FbError toError(Firebird::IStatus* status);
[[noreturn]] void raise(Firebird::IStatus* status);
[[noreturn]] void fail(std::string text, ErrorKind kind = ErrorKind::Other);

// Runs f, turning the client's exceptions into FbError.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Firebird::FbException& e) {
    raise(e.getStatus());
  }
}

}  // namespace orv::fb::client
