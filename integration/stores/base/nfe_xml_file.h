#pragma once
// The NF-e XML file of an issued invoice, kept by the ERP under the company's
// NF-e folder: <PathNfe>/yyyy/mm/Email/<access key>-nfe.xml.
#include <string>

#include "date_time.h"

namespace orv {

// The file's text, trimmed; empty when there is none. The path is built only
// from the 44 digits of the access key and must stay under APathNfe (a link
// inside may not lead out of it).
std::string ReadNfeXmlFile(const std::string& APathNfe, TDateTime AIssue, const std::string& AKey);

}  // namespace orv
