/*
 * Turns addresses, names, dates and raw bytes into the text forms a mail message needs, and checks
 * addresses on the way. ParseAddressList splits a typed list into mailboxes, IsValidAddress judges
 * one address, and FormatMailbox writes a mailbox back out, passing non-ASCII names through
 * EncodeHeaderText and so through base64. The functions keep no state between calls; malformed
 * addresses and unknown file types come back as false or a default, not as exceptions.
 */
#include "mail_format.h"

#include "plain_text.h"
#include "text_utils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orv::email {
namespace {

// Tab passes, but DEL and bytes from 0x80 up do not, so a single accented letter is enough to send
// a text to encoding.
bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c > 0x7E) return false;
  return true;
}

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsSpecial(char c) {
  static constexpr std::string_view kSpecials = "()<>[]:;@\\,\"";
  return kSpecials.find(c) != std::string_view::npos;
}

bool IsValidLocalPart(std::string_view local) {
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
  if (local.find("..") != std::string_view::npos) return false;
  for (unsigned char c : local)
    if (c <= 0x20 || c >= 0x7F || IsSpecial(static_cast<char>(c))) return false;
  return true;
}

// Walks the labels from dot to dot. An empty label fails, so "a..b", ".a" and "a." are all
// refused, while a name without dots such as "localhost" passes.
bool IsValidDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > 255) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = domain.find('.', start);
    const auto label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // from UTF-8 text could give.
    for (unsigned char c : label)
      if (!(std::isalnum(c) || c == '-' || c >= 0x80)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
  // The result is at least 1 for any byte, so a caller stepping by it moves forward even through
  // malformed text.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string Unquote(std::string name) {
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
      // A backslash is dropped and the character after it kept, so "a\"b" in quotes yields a"b.
      // One standing last before the closing quote has nothing to escape and stays.
      if (name[i] == '\\' && i + 2 < name.size()) ++i;
      out += name[i];
    }
    return out;
  }
  return name;
}

}  // namespace

std::string Trim(std::string_view text) { return std::string(text::TrimBlanks(text)); }

std::string StripLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over; '=' fills the group to four characters: "M" becomes "TQ==" and
  // "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeBase64Lines(std::string_view bytes) {
  const std::string flat = EncodeBase64(bytes);
  std::string out;
  out.reserve(flat.size() + flat.size() / 76 * 2);
  for (std::size_t at = 0; at < flat.size(); at += 76) {
    // The break goes before every line but the first, so the result does not end with CR LF.
    if (at) out += "\r\n";
    out.append(flat, at, 76);
  }
  return out;
}

std::string EncodeHeaderText(std::string_view utf8, std::string_view separator) {
  const std::string text = StripLineBreaks(utf8);
  if (IsPrintableAscii(text)) return text;
  // "=?UTF-8?B?" + 60 base64 characters + "?=" is 72, under the limit of 75;
  // 60 base64 characters carry 45 bytes, cut on character boundaries.
  constexpr std::size_t kChunk = 45;
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size()) {
      const std::size_t len = Utf8SequenceLength(static_cast<unsigned char>(text[end]));
      // Stops before the character that would pass 45 bytes: of 23 two-byte letters, the first
      // word takes 22 (44 bytes) and the second takes one.
      if (end + len - pos > kChunk) break;
      end += len;
    }
    if (end == pos) end = std::min(text.size(), pos + kChunk);
    if (!out.empty()) out += separator;
    // A sequence cut short at the end of the text can leave end beyond size(); substr clamps the
    // length, and the outer loop then finishes.
    out += "=?UTF-8?B?" + EncodeBase64(std::string_view(text).substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

std::vector<MailAddress> ParseAddressList(std::string_view list) {
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (char c : list) {
    // The quote is also copied into the entry, because Unquote needs the pair later to recognise a
    // quoted name.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ';' || c == ',')) {
      entries.emplace_back();
      continue;
    }
    entries.back() += c;
  }
  std::vector<MailAddress> out;
  for (const auto& raw : entries) {
    const std::string entry = Trim(raw);
    if (entry.empty()) continue;
    // The last '<' opens the address, so an earlier one stays part of the display name.
    const auto lt = entry.rfind('<');
    if (entry.back() == '>' && lt != std::string::npos) {
      // Minus 2 leaves out both angle brackets: "Name <a@b>" has 10 characters with '<' at 5, so
      // the address is the 3 characters from 6.
      out.push_back({Unquote(Trim(entry.substr(0, lt))), Trim(entry.substr(lt + 1, entry.size() - lt - 2))});
    } else {
      out.push_back({"", entry});
    }
  }
  return out;
}

bool IsValidAddress(std::string_view address) {
  const auto at = address.find('@');
  // Exactly one '@' is accepted, so a quoted local part containing another is refused.
  if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) return false;
  return IsValidLocalPart(address.substr(0, at)) && IsValidDomain(address.substr(at + 1));
}

std::string FormatMailbox(const MailAddress& mailbox) {
  const std::string name = StripLineBreaks(mailbox.name);
  if (name.empty()) return mailbox.address;
  // RFC 2047 forbids encoded words inside a quoted string, so this name goes out without quotes.
  if (!IsPrintableAscii(name)) return EncodeHeaderText(name) + " <" + mailbox.address + ">";
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + mailbox.address + ">";
}

std::string FormatMessageId(std::string_view left, std::string_view senderAddress) {
  std::string id;
  for (const char c : left) {
    const bool kept = IsAsciiAlnum(c) || c == '.' || c == '-' || c == '_';
    // Together with the trimming after the loop, this turns ".a..b." into "a.b".
    if (!kept || (c == '.' && (id.empty() || id.back() == '.'))) continue;
    id += c;
  }
  while (!id.empty() && id.back() == '.') id.pop_back();
  if (id.empty()) return {};
  const auto at = senderAddress.rfind('@');
  std::string_view domain = at == std::string_view::npos ? std::string_view() : senderAddress.substr(at + 1);
  // IsValidDomain also lets UTF-8 bytes through, hence the second, ASCII-only test. An address
  // without '@' gives an empty domain, which fails the first.
  const bool plain = IsValidDomain(domain) &&
                     std::all_of(domain.begin(), domain.end(), [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '-'; });
  if (!plain) domain = "localhost";
  return "<" + id + "@" + std::string(domain) + ">";
}

std::string FormatMailDate(TDateTime utc) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateTime local = UtcToLocal(utc);
  const auto p = DecodeDateTime(local);
  // TDateTime counts days, so 1440 converts to minutes: three hours behind UTC is -0.125, or -180,
  // printed as "-0300". Rounding absorbs the floating-point error of the subtraction.
  const long offset = std::lround((local - utc) * 1440.0);
  char buf[64];
  // The sign is printed apart from the absolute values, since an offset of -30 divided by 60 is 0
  // and would lose it. Day and month names come from the tables, so the locale cannot change them.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[p.dayOfWeek - 1], p.day,
                kMonths[p.month - 1], p.year, p.hour, p.minute, p.second, offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return buf;
}

std::string ContentTypeForFile(std::string_view fileName) {
  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry kTypes[] = {
      {"pdf", "application/pdf"}, {"xml", "application/xml"}, {"zip", "application/zip"},
      {"txt", "text/plain"},      {"htm", "text/html"},       {"html", "text/html"},
      {"csv", "text/csv"},        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"png", "image/png"},       {"gif", "image/gif"},       {"bmp", "image/bmp"},
  };
  const auto dot = fileName.rfind('.');
  const auto slash = fileName.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "v1.pdf/nota" has no extension and gets the
  // default type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string ext = AsciiLowerCase(fileName.substr(dot + 1));
    for (const auto& e : kTypes)
      if (e.ext == ext) return std::string(e.type);
  }
  return "application/octet-stream";
}

}  // namespace orv::email
