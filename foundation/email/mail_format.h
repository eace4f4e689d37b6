#pragma once
// Pieces of an Internet message that come from outside data: header texts,
// mailbox lists, the Date header and attachment types. Header values are made
// safe here, so no text from a customer or an order can add a header line.
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"

namespace orv::email {

// Leading and trailing characters up to the blank (control characters too).
std::string Trim(std::string_view text);

// The text without any CR or LF.
std::string StripLineBreaks(std::string_view text);

// A header value: printable ASCII stays as it is; anything else becomes
// RFC 2047 encoded words (UTF-8, base64) of at most 75 characters, joined by
// the separator (a folded line by default; a blank inside a parameter).
// Line breaks are stripped first.
std::string EncodeHeaderText(std::string_view utf8, std::string_view separator = "\r\n ");

struct MailAddress {
  std::string name;     // display name, may be empty
  std::string address;  // local@domain
};

// Entries separated by ';' or ',' (not inside double quotes), each "address"
// or "Name <address>"; blanks around entries and empty entries are skipped.
// Addresses are not checked here.
std::vector<MailAddress> ParseAddressList(std::string_view list);

// local@domain with no blank, control character, bracket or quote in it; the
// domain is dot-separated labels of letters, digits and '-' (or UTF-8, which
// the SMTP client converts).
bool IsValidAddress(std::string_view address);

// The mailbox as it goes into From, To or Cc.
std::string FormatMailbox(const MailAddress& mailbox);

// "<left@domain>", a Message-ID of RFC 5322: `left` keeps only letters,
// digits, '.', '-' and '_' (no dot at either end, none doubled); the domain
// is the sender address's, or "localhost" when that is not plain ASCII
// letters, digits, '.' and '-'. Empty when nothing of `left` is kept.
std::string FormatMessageId(std::string_view left, std::string_view senderAddress);

// "Tue, 01 Jul 2025 10:00:00 -0300": a UTC moment in the local zone.
std::string FormatMailDate(TDateTime utc);

// MIME type of an attachment from its file name's extension.
std::string ContentTypeForFile(std::string_view fileName);

std::string EncodeBase64(std::string_view bytes);
// The same in the MIME form: lines of 76 characters separated by CR LF.
std::string EncodeBase64Lines(std::string_view bytes);

}  // namespace orv::email
