#pragma once
// The NF-e XML file of an issued invoice, kept by the ERP under the company's
// NF-e folder: <PathNfe>/yyyy/mm/Email/<access key>-nfe.xml.
#include <cstdint>
#include <string>

#include "date_time.h"

namespace orv {

// The company's NF-e folder under the base folder of the settings: the company
// number as nine digits, joined with the platform's separator. Empty when no
// base folder is set (no file is looked for then).
std::string NfeCompanyFolder(const std::string& ABase, std::int64_t ACompany);

// The file's text, trimmed; empty when there is none. The path is built only
// from the 44 digits of the access key and must stay under APathNfe (a link
// inside may not lead out of it).
std::string ReadNfeXmlFile(const std::string& APathNfe, TDateTime AIssue, const std::string& AKey);

}  // namespace orv
