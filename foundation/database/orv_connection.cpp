#include "orv_connection.h"

namespace orv {

TOrvConnection::TOrvConnection(const fb::ConnectionParams& params) : conn_(fb::ConnectionFactory::make(params)) {}

TOrvConnection::~TOrvConnection() { Close(); }

void TOrvConnection::Close() {
  tx_.reset();  // rolls back when still active
  conn_->close();
}

void TOrvConnection::StartTransaction() {
  if (InTransaction()) throw fb::FbError("a transaction is already active", {}, 0, fb::ErrorKind::Other);
  tx_ = conn_->begin();
}

void TOrvConnection::Commit() {
  if (!InTransaction()) throw fb::FbError("no transaction is active", {}, 0, fb::ErrorKind::Other);
  auto tx = std::move(tx_);
  tx->commit();
}

void TOrvConnection::Rollback() {
  if (!tx_) return;
  auto tx = std::move(tx_);
  tx->rollback();
}

bool TOrvConnection::InTransaction() const { return tx_ && tx_->isActive(); }

}  // namespace orv
