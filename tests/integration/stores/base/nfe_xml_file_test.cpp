/*
 * Checks where an invoice's XML file is looked for, built from a company folder, the issue date's
 * year and month and the key, and that unusable input gives an empty string instead of an error.
 */
#include "base/nfe_xml_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "test_database.h"

namespace orv {
namespace {

TEST(NfeXmlFile, AnIssueDateThatCannotNameAFolderReadsAsNoFile) {
  const std::string key = "41240312345678000195550010000001231000001234";
  test::TempDir nfe{"nfexml"};
  std::filesystem::create_directories(nfe.file("2024/03/Email"));
  std::ofstream(nfe.file("2024/03/Email/" + key + "-nfe.xml")) << "<nfeProc/>";
  // The file must be readable by a good date first, or the empty results below would prove
  // nothing.
  ASSERT_EQ(ReadNfeXmlFile(nfe.path(), EncodeDate(2024, 3, 5), key), "<nfeProc/>");
  const double kInf = std::numeric_limits<double>::infinity();
  for (const double issue : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 0.0, -1.0, 1e300}) {
    // Starts as something other than empty, so the empty text must come from the call.
    std::string xml = "?";
    EXPECT_NO_THROW(xml = ReadNfeXmlFile(nfe.path(), issue, key)) << issue;
    EXPECT_EQ(xml, "") << issue;
  }
}

// The place integrations.md gives, with its example.
TEST(NfeXmlFile, TheFileIsWhereTheGuideSays) {
  const std::string key = "41260312345678000195550010000001231000001234";
  const std::string company = NfeCompanyFolder("/srv/nfe", 1);
  EXPECT_EQ(company, "/srv/nfe/000000001");
  EXPECT_EQ(NfeXmlFilePath(company, EncodeDate(2026, 3, 5), key),
            "/srv/nfe/000000001/2026/03/Email/41260312345678000195550010000001231000001234-nfe.xml");
  // No file is named without a folder, by a key that is not 44 digits, or by no date.
  EXPECT_EQ(NfeXmlFilePath("", EncodeDate(2026, 3, 5), key), "");
  // Replacing three digits with "../" keeps the length at 44, so checking the length alone would
  // let this key through.
  EXPECT_EQ(NfeXmlFilePath(company, EncodeDate(2026, 3, 5), "../" + key.substr(3)), "");
  EXPECT_EQ(NfeXmlFilePath(company, 0, key), "");
}

}  // namespace
}  // namespace orv
