#pragma once
// One SMTP session over libcurl. The connection (TLS and login included) is
// made by the first Send and kept for the next ones. When TLS was asked for,
// nothing goes out unless TLS 1.2 or later is up with a verified certificate
// and host name; there is no fallback to a plain connection.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::email {

enum class SmtpSecurity {
  None,         // plain SMTP
  StartTls,     // plain first, STARTTLS required before anything else
  ImplicitTls,  // TLS from the first byte
};

// Time limits of a session, so that a server that stops answering never holds
// the sender for long.
struct SmtpTimeLimits {
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{30000};
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout{60000};

  // Reaching the server and its greeting, TLS and login included.
  std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;
  // No byte to or from the server for this long ends the session, whatever
  // it waits on: the connection, the greeting, TLS, the login, a command's
  // reply, the message going out or the reply to its final dot, the QUIT.
  std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct SmtpClientSettings {
  std::string host;
  int port = 25;
  SmtpSecurity security = SmtpSecurity::None;
  bool authenticate = false;  // AUTH with user and password
  std::string user;
  std::string password;
  std::string caFile;  // extra trusted authorities (PEM), besides the system's
  SmtpTimeLimits limits;
  // Asked at least once a second in every phase; true ends the session at
  // once, without QUIT.
  std::function<bool()> cancel;
  // The time the idle limit is measured in; steady_clock::now when empty.
  SteadyClock clock;
};

struct SmtpMessage {
  std::string mailFrom;                 // envelope sender
  std::vector<std::string> recipients;  // envelope recipients (To and Cc)
  std::vector<std::string> headers;     // "Name: value" lines, already safe
  std::string body;                     // the single body part (sent in base64)
  std::string bodyContentType;          // with its charset
  struct Attachment {
    std::string path;
    std::string headerFileName;  // the name as it goes into the part header
    std::string contentType;
  };
  std::vector<Attachment> attachments;
  // The whole message (headers and body, CR LF line ends) as it goes out,
  // made beforehand; when set, headers, body and attachments are not used.
  std::string raw;
};

// A message is the server's only once it answered the final dot with 250
// (Sent). Anything short of that reply (a drop, a reset or a close while the
// message or the dot went out or after them, silence, a stop) is SendFailed:
// the message is still owed and may go again, as a mail server's queue sends
// it again; what the kernel had written tells nothing of what the server took.
struct SmtpResult {
  enum class Status { Sent, ConnectionFailed, SendFailed };
  Status status = Status::Sent;
  // Why it failed: the client's text and the server's refusal, if any.
  std::string error;
  // The recipients the server refused at RCPT: address and its reply.
  struct Refusal {
    std::string address;
    std::string reply;
    bool temporary = false;  // not about the address (a 4xx, a full mailbox): the server may take it later
  };
  std::vector<Refusal> refused;
  // A reply to the message (DATA, the final dot, a 552 to the size MAIL FROM
  // declares) that refuses it for good (a 5xx, as SmtpFailureScope tells):
  // the server would refuse it again. A 4xx, a 421 or anything before the
  // message is not.
  bool messageRefused = false;
  // The account refused for good: its login (a 5xx to AUTH) or its address
  // as the sender (a 5xx to MAIL FROM but a 552, a 530 asking for a login
  // included).
  // Every message through the account would be refused alike.
  bool accountRefused = false;
  // The server's refusal that ended the send (its last line), as it came;
  // empty when none did.
  std::string reply;
  // A 421 to any command: the server is closing the channel and takes no
  // mail for now (a greeting, a rate limit, a shutdown).
  bool serviceClosing = false;
  // Given up by the idle limit or the cancel check; the session is closed.
  bool stopped = false;
  // Ended by the cancel check.
  bool cancelled = false;
};

class SmtpClient {
 public:
  explicit SmtpClient(SmtpClientSettings settings);
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Connects when no connection is open, then sends one message; the
  // session ends with QUIT afterwards unless `keepOpen` (another message
  // follows). A failure before the mail transaction began (connection, TLS,
  // login) is ConnectionFailed; a session given up (idle limit, cancel) is
  // closed. Error texts never hold the password.
  SmtpResult Send(const SmtpMessage& message, bool keepOpen = false);
  // Whether a connection is open (kept by a send with `keepOpen`).
  bool Open() const;
  // Ends an open connection with QUIT, within the time limits; nothing when
  // none is open. The client closes it so when it goes.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv::email
