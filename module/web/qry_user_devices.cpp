/*
 * Builds the two statements that device registration relies on; both count only rows with ATIVO =
 * 1 as registered devices.
 */
#include "qry_user_devices.h"

#include "sql_text.h"

namespace orv {

void TOrvQryUserDevicesActive::BuildSQL() {
  SQL() = {
      "select count(UD.ITEM)",
      "from USUARIOS_DISPOSITIVOS UD",
      "where UD.USUARIO = " + SqlInt64(FUSER_ID),
  };
  // A negative kind drops this condition, so devices of every kind are counted together.
  if (FDISPOSITIVO >= 0) SQL().push_back("and UD.DISPOSITIVO = " + SqlInteger(FDISPOSITIVO));
  SQL().push_back("and UD.ATIVO = 1");
}

// Trimmed here, so blanks around the incoming serial do not prevent a match.
void TOrvQryUserDeviceBySerial::SetSERIAL(std::string_view value) { FSERIAL = TrimText(value); }

void TOrvQryUserDeviceBySerial::BuildSQL() {
  SQL() = {
      "select UD.ITEM",
      "from USUARIOS_DISPOSITIVOS UD",
      "where UD.SERIAL = " + SqlString(FSERIAL),
      "and UD.DISPOSITIVO = " + SqlInteger(FDISPOSITIVO),
      "and UD.ATIVO = 1",
  };
}

}  // namespace orv
