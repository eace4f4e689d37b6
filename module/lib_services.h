#pragma once
// TOrvLibServices: the address of a postal code (CEP) from the public
// postal-code services, completed from the ERP's city table.
//
// Where the services are, how long a lookup may take and the second
// service's access key are deployment settings, read from
// ConfigDB/OrvServerAdmServices.ini beside the module:
//
//   [CEP]
//   ViaCepUrl=https://viacep.com.br
//   DevMediaUrl=https://www.devmedia.com.br
//   DevMediaKey=<the service's key>
//   ConnectTimeout=5000   (milliseconds)
//   Timeout=15000         (milliseconds, the whole request)
//   CaFile=               (PEM bundle; empty uses the system's)
#include <chrono>
#include <memory>
#include <string>

#include "model_people_details.h"
#include "secret_text.h"

namespace orv {

struct TOrvLibServicesSettings {
  static constexpr std::string_view kFileName = "OrvServerAdmServices.ini";

  std::string ViaCepUrl = "https://viacep.com.br";
  std::string DevMediaUrl = "https://www.devmedia.com.br";
  SecretText DevMediaKey;  // empty: the second lookup answers the empty address
  std::chrono::milliseconds ConnectTimeout{5000};
  std::chrono::milliseconds Timeout{15000};
  std::string CaFile;

  // Reads the file; a missing file or key keeps the default. A time-out that
  // is not a positive number keeps its default too.
  static TOrvLibServicesSettings Load(const std::string& file);
  // ConfigDB/OrvServerAdmServices.ini beside the program.
  static std::string DefaultFile();

  // The process's settings; each lookup takes a copy.
  static TOrvLibServicesSettings Current();
  static void SetCurrent(TOrvLibServicesSettings settings);
};

class TOrvLibServices {
 public:
  // The ViaCEP address of the code; nullptr for a code of 0 or less. A
  // service that cannot be reached, an answer that is not JSON, or a database
  // error gives an empty address; only the server's stop, which cuts the
  // lookup, throws (remote::StopRequestedError).
  static std::unique_ptr<TOrvModelPeopleAddress> ZipeCodeViaCEP(std::int32_t AZipCode);
  // The same from the second service (its access key from the settings);
  // failures give an empty address.
  static std::unique_ptr<TOrvModelPeopleAddress> ZipCodeDevMedia(std::int32_t AZipCode);
};

}  // namespace orv
