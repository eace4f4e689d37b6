#pragma once
// The NF-e XML file of an issued invoice, kept by the ERP under the company's
// NF-e folder: <PATH_NFE_BASE>/<company, nine digits>/<yyyy>/<mm>/Email/
// <access key>-nfe.xml, the year and month those of the issue. Company 1's
// invoice of key 4126...1234 issued in March 2026, with PATH_NFE_BASE
// /srv/nfe, is
//   /srv/nfe/000000001/2026/03/Email/41260312345678000195550010000001231000001234-nfe.xml
#include <cstdint>
#include <string>

#include "date_time.h"

namespace orv {

// The company's NF-e folder under the base folder of the settings: the company
// number as nine digits, joined with the platform's separator. Empty when no
// base folder is set (no file is looked for then).
std::string NfeCompanyFolder(const std::string& ABase, std::int64_t ACompany);

// Where the file of an invoice is looked for under the company folder
// APathNfe; empty when it names none: no folder, an access key that is not
// 44 digits, an issue date no calendar holds.
std::string NfeXmlFilePath(const std::string& APathNfe, TDateTime AIssue, const std::string& AKey);

// The file's text, trimmed; empty when there is none. The path is built only
// from the 44 digits of the access key and must stay under APathNfe (a link
// inside may not lead out of it).
std::string ReadNfeXmlFile(const std::string& APathNfe, TDateTime AIssue, const std::string& AKey);

}  // namespace orv
