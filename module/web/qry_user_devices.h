#pragma once
// The devices users registered (USUARIOS_DISPOSITIVOS): how many are active
// for a user (and a device kind), and the active one of a serial.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

// A device registration as the app sends it.
struct TOrvRecDeviceUser {
  std::string UserToken;
  std::int32_t OS = 0;  // device kind (DISPOSITIVO)
  std::string ID;       // serial
  std::string Host;
  std::string IMEI;
  std::string Number;
  std::string Model;
  std::string Token;  // the device's push token
};

class TOrvQryUserDevicesActive : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSER_ID(std::int64_t value) { FUSER_ID = value; }
  // Below 0 (the default): every kind.
  void SetDISPOSITIVO(std::int32_t value) { FDISPOSITIVO = value; }

  std::int32_t GetCOUNT() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::int64_t FUSER_ID = 0;
  std::int32_t FDISPOSITIVO = -1;
};

class TOrvQryUserDeviceBySerial : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetSERIAL(std::string_view value);  // trimmed
  void SetDISPOSITIVO(std::int32_t value) { FDISPOSITIVO = value; }

  std::int32_t GetITEM() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FSERIAL;
  std::int32_t FDISPOSITIVO = 0;
};

}  // namespace orv
