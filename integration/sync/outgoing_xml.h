#pragma once
// XML we send out (uMov.me, Magento) keeps only the characters XML 1.0
// allows: pugixml writes a control character of a value as a reference
// ("&#11;") that a strict reader refuses, so the record would fail every pass.
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace orv {

// The text without what XML 1.0 forbids: the C0 controls other than tab, line
// feed and carriage return, the surrogates, U+FFFE and U+FFFF, and bytes that
// are not UTF-8.
std::string XmlCharactersOnly(std::string_view text);

// Applies XmlCharactersOnly to every text and attribute value of the node and
// of all it holds.
void KeepXmlCharactersOnly(pugi::xml_node node);

}  // namespace orv
