/*
 * Sets the default from the parameters' text lines and releases it at scope end, saving no earlier
 * value.
 */
#include "default_params.h"

#include "srv_dba_database_default.h"

namespace orv::test {

DefaultParamsScope::DefaultParamsScope(const fb::ConnectionParams& params) {
  TOrvSrvDbaDatabaseDefault::SetParams(params.toLines());
}

DefaultParamsScope::~DefaultParamsScope() { TOrvSrvDbaDatabaseDefault::ReleaseInstance(); }

}  // namespace orv::test
