// XML sent to uMov.me and Magento holds only characters XML 1.0 allows: a
// control character in a value would go out as a reference (&#11;) that a
// strict reader refuses, and the record would fail every pass.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "http_client.h"
#include "magento_soap.h"
#include "umovme_base.h"

namespace orv {
namespace {

// A value with what XML 1.0 forbids (C0 controls but tab, line feed and
// carriage return; U+FFFE, U+FFFF; bytes that are not UTF-8) and what it allows.
const std::string kDirty = "a\vb\x01" "c\x1F\tç€\xEF\xBF\xBE\xEF\xBF\xBF\xFF" "d";

TEST(OutgoingXml, UmovMeValuesKeepOnlyXmlCharacters) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("customer");
  root.append_child("name").text().set(kDirty.c_str());
  root.append_attribute("code") = kDirty.c_str();
  EXPECT_EQ(umovme_xml::Serialize(root), "<customer code=\"abc&#09;ç€d\"><name>abc\tç€d</name></customer>");
}

TEST(OutgoingXml, MagentoEnvelopeKeepsOnlyXmlCharacters) {
  http::HttpClient http;
  TSoapClient soap(http, TSoapEndpoint{});
  const std::string envelope = soap.Envelope("call", {TSoapArg::Text("name", kDirty)});
  EXPECT_NE(envelope.find(">abc\tç€d</name>"), std::string::npos) << envelope;
  EXPECT_EQ(envelope.find("&#"), std::string::npos) << envelope;
  pugi::xml_document read;
  EXPECT_TRUE(read.load_string(envelope.c_str())) << envelope;
}

}  // namespace
}  // namespace orv
