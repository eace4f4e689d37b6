#pragma once
// HTML e-mail bodies made from a template: a page with bracketed placeholders
// ("[NOME]") filled with values from the database. Every value is escaped by
// the caller with HtmlText before it goes in, so a customer's name can add no
// markup; filling is one pass over the template, so a value is never searched
// for placeholders again.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace orv::email {

// The text with &, <, >, " and ' as character references.
std::string HtmlText(std::string_view text);

using HtmlPlaceholders = std::map<std::string, std::string, std::less<>>;

// Each "[NAME]" of the template that has a value, replaced; any other bracketed
// text stays as written.
std::string FillPlaceholders(std::string_view tmpl, const HtmlPlaceholders& values);

// A template file as UTF-8: a file that is valid UTF-8 is taken as it is (its
// byte-order mark dropped), any other as Windows-1252, the code page the ERP
// writes its files in. Throws std::runtime_error naming the file when it
// cannot be read.
std::string LoadHtmlTemplate(const std::string& path);

}  // namespace orv::email
