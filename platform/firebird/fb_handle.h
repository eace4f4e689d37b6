#pragma once
// Handles of the Firebird client's objects: a unique_ptr whose deleter ends
// the object when its owner did not (a blob is cancelled, a cursor closed, a
// statement freed, a transaction rolled back, an attachment detached) and
// releases it. The call that ends an object properly is its owner's; see
// finish() in fb_client.h.
#include <memory>

namespace Firebird {
class IXpbBuilder;
class IMessageMetadata;
class IMetadataBuilder;
class IBlob;
class IResultSet;
class IStatement;
class ITransaction;
class IAttachment;
}  // namespace Firebird

namespace orv::fb::client {

// One deleter for every client interface this layer holds; never throws.
struct Deleter {
  void operator()(Firebird::IXpbBuilder* p) const noexcept;
  void operator()(Firebird::IMessageMetadata* p) const noexcept;
  void operator()(Firebird::IMetadataBuilder* p) const noexcept;
  void operator()(Firebird::IBlob* p) const noexcept;
  void operator()(Firebird::IResultSet* p) const noexcept;
  void operator()(Firebird::IStatement* p) const noexcept;
  void operator()(Firebird::ITransaction* p) const noexcept;
  void operator()(Firebird::IAttachment* p) const noexcept;
};

template <class T>
using Handle = std::unique_ptr<T, Deleter>;

}  // namespace orv::fb::client
