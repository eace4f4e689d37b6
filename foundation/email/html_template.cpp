/*
 * Brings a template file to UTF-8 text, then swaps its bracketed names for values from a map,
 * reading left to right and writing to a separate string. Filling inserts values exactly as given,
 * so escaping has to come before it.
 */
#include "html_template.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "codepage.h"

namespace orv::email {

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FillPlaceholders(std::string_view tmpl, const HtmlPlaceholders& values) {
  std::string out;
  out.reserve(tmpl.size());
  std::size_t at = 0;
  while (at < tmpl.size()) {
    const std::size_t open = tmpl.find('[', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = tmpl.find(']', open);
    if (close == std::string_view::npos) break;
    // The key includes both brackets, so the map must hold "[NOME]", not "NOME".
    const auto found = values.find(tmpl.substr(open, close - open + 1));
    out.append(tmpl, at, open - at);
    if (found != values.end()) {
      out += found->second;
      at = close + 1;
    } else {
      out += '[';
      // Steps past the '[' alone: in "[x [NOME]" the first lookup fails, and the search then still
      // finds the inner "[NOME]".
      at = open + 1;
    }
  }
  out.append(tmpl, at);
  return out;
}

std::string LoadHtmlTemplate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Não foi possível abrir o arquivo \"" + path + "\"");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Não foi possível ler o arquivo \"" + path + "\"");
  std::string text = bytes.str();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text::isValidUtf8(text) ? text : text::win1252ToUtf8(text);
}

}  // namespace orv::email
