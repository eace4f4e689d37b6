#include "incoming_xml.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "codepage.h"
#include "safe_text.h"
#include "text_utils.h"

namespace orv {
namespace {

// The encoding the declaration names, lower-cased; empty without one.
std::string DeclaredXmlEncoding(std::string_view xml) {
  xml = Trim(xml);
  if (!xml.starts_with("<?xml")) return {};
  const auto end = xml.find("?>");
  if (end == std::string_view::npos) return {};
  pugi::xml_document prolog;
  const std::string declaration(xml.substr(0, end + 2));
  // a declaration alone has no root element: the parse says so, the node is there
  prolog.load_buffer(declaration.data(), declaration.size(), pugi::parse_declaration, pugi::encoding_utf8);
  const auto node = prolog.first_child();
  if (node.type() != pugi::node_declaration) return {};
  return AsciiLowerCase(std::string(Trim(node.attribute("encoding").value())));
}

}  // namespace

std::string Utf8XmlText(std::string_view xml) {
  const std::string encoding = DeclaredXmlEncoding(xml);
  const bool latin1 = encoding == "iso-8859-1" || encoding == "iso8859-1" || encoding == "latin1" ||
                      encoding == "latin-1";
  if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && !latin1) {
    throw std::invalid_argument("Documento XML recusado: codificação \"" + remote::SafeText(encoding) +
                                "\" não aceita");
  }
  if (text::isValidUtf8(xml)) return std::string(xml);
  if (latin1) return text::latin1ToUtf8(xml);
  throw std::invalid_argument("Documento XML inválido: o texto não é UTF-8");
}

}  // namespace orv
