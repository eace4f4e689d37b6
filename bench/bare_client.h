#pragma once
// What the database benches share: the CONFIGGERAL database they read, and
// the bare Firebird client on one attachment they measure the system against.
#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fb_params.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv::bench {

inline constexpr const char* kConfigGeralSelect =
    "select   CDCONFIGGERAL  ,CDFORMULARIO  ,DSCONFIGGERAL  ,VLINTEGER  ,VLDOUBLE  ,VLMONETARIO  ,VLTIPO  ,VLBLOB"
    "  ,TPCONFIGGERAL  ,CDEMPRESA from CONFIGGERAL where    CDCONFIGGERAL = ?   and CDEMPRESA = ?";

// One database per transport, made on first use and kept for the run; none
// over TCP when no server is given.
inline const test::TestDatabase* ConfigGeralDatabase(bool tcp) {
  static std::unique_ptr<test::TestDatabase> embedded, server;
  auto& slot = tcp ? server : embedded;
  if (!slot) {
    const std::string ddl(test::FindTableSchema("CONFIGGERAL")->ddl);
    const std::string row =
        "INSERT INTO CONFIGGERAL VALUES (1, 2, 'Impressão de etiquetas', 3, 1234.5, 10.25, 'ABC', 'bytes', 'X', 1);";
    if (tcp) {
      const auto params = test::serverParams();
      if (!params) return nullptr;
      slot = std::make_unique<test::TestDatabase>(*params, ddl + row);
    } else {
      slot = std::make_unique<test::TestDatabase>(ddl + row);
    }
  }
  return slot.get();
}

// The bare client: one attachment, transactions as the system starts them
// (read-write, or read-only as a table class's Select starts its own).
struct BareAttachment {
  static Firebird::IMaster* master() { return Firebird::fb_get_master_interface(); }

  explicit BareAttachment(const fb::ConnectionParams& p, bool readOnly = false) : st(master()->getStatus()) {
    using namespace Firebird;
    IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
    if (!p.password.empty()) dpb->insertString(&st, isc_dpb_password, p.password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&st, isc_dpb_sql_dialect, 1);
    att = master()->getDispatcher()->attachDatabase(&st, p.database.c_str(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st));
    dpb->dispose();
    IXpbBuilder* t = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    t->insertTag(&st, readOnly ? isc_tpb_read : isc_tpb_write);
    t->insertTag(&st, isc_tpb_read_committed);
    t->insertTag(&st, isc_tpb_rec_version);
    t->insertTag(&st, isc_tpb_wait);
    tpb.assign(t->getBuffer(&st), t->getBuffer(&st) + t->getBufferLength(&st));
    t->dispose();
  }
  ~BareAttachment() {
    att->detach(&st);
    st.dispose();
  }
  BareAttachment(const BareAttachment&) = delete;
  BareAttachment& operator=(const BareAttachment&) = delete;

  Firebird::ITransaction* begin() {
    return att->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data());
  }
  template <class T>
  void put(Firebird::IMessageMetadata* meta, std::vector<unsigned char>& buf, unsigned i, T v) {
    std::memcpy(buf.data() + meta->getOffset(&st, i), &v, sizeof v);
    *reinterpret_cast<short*>(buf.data() + meta->getNullOffset(&st, i)) = 0;
  }
  std::string readBlob(Firebird::ITransaction* tra, const ISC_QUAD& id) {
    using namespace Firebird;
    IBlob* blob = att->openBlob(&st, tra, const_cast<ISC_QUAD*>(&id), 0, nullptr);
    std::string out;
    char chunk[32768];
    unsigned len = 0;
    for (;;) {
      const int r = blob->getSegment(&st, sizeof chunk, chunk, &len);
      if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
      out.append(chunk, len);
    }
    blob->close(&st);
    return out;
  }

  Firebird::ThrowStatusWrapper st;
  Firebird::IAttachment* att = nullptr;
  std::vector<unsigned char> tpb;
};

}  // namespace orv::bench
