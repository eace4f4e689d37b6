#pragma once
// XML that comes in as bytes (a store's SOAP answer, the app's order
// document) is read as UTF-8 text, in the encoding its declaration names:
// one reader of that rule for every caller.
#include <string>
#include <string_view>

namespace orv {

// The text as UTF-8. A text declared ISO-8859-1 whose bytes are not UTF-8 is
// converted; one whose bytes are UTF-8 already came as text through another
// layer (a JSON string), its declaration naming what it was before. No other
// encoding is taken, and a text declared UTF-8 (or not declared) must be
// UTF-8: both refusals throw std::invalid_argument with the reason.
std::string Utf8XmlText(std::string_view xml);

// Refuses (std::invalid_argument, naming it) a character reference to a
// character XML 1.0 forbids ("&#1;", "&#xD800;", "&#2000000;"): the reader
// would make of it text that is not UTF-8, or a control character.
void RefuseForbiddenCharacterReferences(std::string_view xml);

}  // namespace orv
