#include "incoming_xml.h"

#include <pugixml.hpp>

#include <algorithm>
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

bool AllowedInXml(unsigned long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

}  // namespace

void RefuseForbiddenCharacterReferences(std::string_view xml) {
  for (std::size_t at = xml.find("&#"); at != std::string_view::npos; at = xml.find("&#", at + 2)) {
    std::size_t i = at + 2;
    const bool hex = i < xml.size() && (xml[i] == 'x' || xml[i] == 'X');
    if (hex) ++i;
    unsigned long cp = 0;
    const std::size_t digits = i;
    for (; i < xml.size(); ++i) {
      const char c = xml[i];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) break;
      if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);  // past it stays past it
    }
    if (i == digits || i >= xml.size() || xml[i] != ';') continue;  // not a reference: the parser says so
    if (!AllowedInXml(cp))
      throw std::invalid_argument("Documento XML inválido: referência a caractere que o XML não admite (" +
                                  std::string(xml.substr(at, std::min<std::size_t>(i + 1 - at, 16))) + ")");
  }
}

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
