#pragma once
// A connection of the domain layer: attaches on first use and keeps at most one
// explicit transaction, which the queries and commands on it join. Without one,
// each command commits on its own and each query reads in a transaction of its
// own that ends when it closes.
#include <memory>

#include "fb_connection.h"

namespace orv {

class TOrvConnection {
 public:
  explicit TOrvConnection(const fb::ConnectionParams& params);
  ~TOrvConnection();
  TOrvConnection(const TOrvConnection&) = delete;
  TOrvConnection& operator=(const TOrvConnection&) = delete;

  const fb::ConnectionParams& Params() const { return conn_->params(); }

  void Open() { conn_->open(); }
  // Rolls back an open transaction and detaches.
  void Close();
  bool Connected() const { return conn_->isOpen(); }

  // Attaches when needed; throws when a transaction is already open.
  void StartTransaction();
  void Commit();
  // Does nothing without a transaction.
  void Rollback();
  bool InTransaction() const;

  // The explicit transaction, or nullptr.
  fb::Transaction* ActiveTransaction() const { return InTransaction() ? tx_.get() : nullptr; }
  // A new transaction of its own, outside the explicit one.
  std::unique_ptr<fb::Transaction> BeginOwn() { return conn_->begin(); }
  // The attachment itself, for what runs its own transactions on it.
  fb::Connection& Attachment() { return *conn_; }

 private:
  std::unique_ptr<fb::Connection> conn_;
  std::unique_ptr<fb::Transaction> tx_;
};

}  // namespace orv
