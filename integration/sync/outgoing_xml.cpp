#include "outgoing_xml.h"

#include "codepage.h"

namespace orv {
namespace {

bool AllowedInXml(long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

void Clean(pugi::xml_node node) {
  if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
    const std::string kept = XmlCharactersOnly(node.value());
    if (kept != node.value()) node.set_value(kept.c_str());
  }
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const std::string kept = XmlCharactersOnly(a.value());
    if (kept != a.value()) a.set_value(kept.c_str());
  }
}

}  // namespace

std::string XmlCharactersOnly(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (AllowedInXml(text::nextCodePoint(text, i))) out.append(text.substr(start, i - start));
  }
  return out;
}

void KeepXmlCharactersOnly(pugi::xml_node node) {
  Clean(node);
  for (pugi::xml_node child : node.children()) KeepXmlCharactersOnly(child);  // as deep as we built it
}

}  // namespace orv
