#pragma once
// A small SMTP server for tests, on 127.0.0.1 and a port the system picks.
// It speaks plain SMTP, STARTTLS or implicit TLS, accepts AUTH PLAIN and
// LOGIN for one account, can refuse chosen recipients, the session (a 421
// greeting) or the message (its reply to the final dot), can stop answering
// or drop the connection at any point of the conversation, and records every
// command line and every message it keeps. A 421 reply closes the connection
// after it, as RFC 5321 says a server that sends one does. It runs on a thread of its own
// from construction to destruction.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

struct SmtpServerOptions {
  enum class Security {
    Plain,        // no TLS offered
    StartTls,     // STARTTLS offered after EHLO
    ImplicitTls,  // TLS from the first byte
  };
  Security security = Security::Plain;
  bool refuseStartTls = false;              // offers STARTTLS, then answers 454
  std::vector<std::string> authMechanisms;  // offered after EHLO, e.g. {"PLAIN", "LOGIN"}
  bool requireAuth = false;                 // MAIL is refused before a successful AUTH
  std::string user;                         // the one account AUTH accepts
  std::string password;
  std::string authFailureReply = "535 5.7.8 Authentication credentials invalid";
  std::vector<std::string> refusedRecipients;  // answered 550 at RCPT
  std::vector<std::string> fullMailboxes;      // answered 452 at RCPT, a refusal for now
  // Sent instead of the 220 greeting, after which the server closes the
  // connection, as one that takes no mail for now does ("421 4.3.2 ...").
  std::string greetingReply;
  // Sent instead of the 250 to MAIL FROM, and to DATA instead of its 354,
  // when not empty ("553 5.7.1 ..." refuses the message, "451 4.3.0 ..." for now).
  std::string mailFromReply;
  std::string dataReply;
  // When above 0, mailFromReply answers only every Nth MAIL FROM the server
  // gets, counted over every connection (2: the 2nd, the 4th, ...); the
  // others are taken.
  int mailFromReplyEvery = 0;
  // When not empty, dataReply and finalDotReply answer only a message to one
  // of these recipients; the others get 354 and "250 2.0.0 OK queued".
  std::vector<std::string> messageRepliesTo;
  // The reply to the final dot; the message is kept only when it is a 2xx
  // ("451 4.3.0 ..." loses it for now, "554 5.7.1 ..." refuses it for good).
  std::string finalDotReply = "250 2.0.0 OK queued";
  // Where the server stops answering and reading, for good.
  enum class Stall {
    None,
    Accept,        // never takes a connection: the client's connect waits
    Greeting,      // takes it and never greets
    TlsHandshake,  // never answers the client's TLS hello (implicit TLS, or after its 220 to STARTTLS)
    Command,       // no reply to the command stallVerb (EHLO, STARTTLS, AUTH, MAIL, RCPT, DATA, QUIT)
    Message,       // answers DATA with 354, then reads nothing more
    FinalDot,      // reads the whole message and its final dot, keeps it, never replies
    DropInMessage,  // answers DATA with 354, reads dropAfterBytes of the message, then drops the
                    // connection with a reset: what it had not read, the final dot with it, is lost
                    // (also what the client had already handed to its kernel)
    ResetAfterDot,  // reads the whole message and its final dot, keeps it, then resets the
                    // connection without a reply (a server that dies after queueing the mail)
    CloseAfterDot,  // as ResetAfterDot, but closes the connection cleanly
  };
  Stall stall = Stall::None;
  std::string stallVerb;
  std::size_t dropAfterBytes = 200;  // DropInMessage: what it reads of the message first
  std::string certFile;                        // PEM, for the TLS modes
  std::string keyFile;
};

struct SmtpCommand {
  std::string line;
  bool tls = false;  // arrived encrypted
};

struct SmtpReceivedMessage {
  std::string mailFrom;
  std::vector<std::string> recipients;  // those accepted at RCPT
  std::string data;                     // the raw message, dot-unstuffed, without the final "."
  bool tls = false;
  std::string authUser;  // empty when the session did not log in
  std::string authMechanism;
};

class SmtpTestServer {
 public:
  explicit SmtpTestServer(SmtpServerOptions options = {});
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  std::uint16_t port() const;
  std::vector<SmtpCommand> commands() const;
  std::vector<SmtpReceivedMessage> messages() const;
  // What DropInMessage read of each message before it dropped the connection.
  std::vector<std::string> droppedMessages() const;
  int connections() const;
  // The server has stopped answering as its options say.
  bool stalled() const;
  // The client closed the stalled connection (never, when the server stopped
  // reading too), and the bytes it sent after the stall (raw, TLS records
  // decrypted).
  bool closedAfterStall() const;
  std::string receivedAfterStall() const;

  struct Impl;  // defined in the source file

 private:
  std::unique_ptr<Impl> impl_;
};

// Decoders for reading what the server recorded.
std::string DecodeBase64(std::string_view text);  // ignores line breaks
std::string DecodeQuotedPrintable(std::string_view text);
// The RFC 2047 words "=?UTF-8?B?...?=" of a header value, decoded and joined.
std::string DecodeHeaderWords(std::string_view value);
// The unfolded value of a header of a raw message (or of its first bytes),
// the name matched in any case; empty when it is not there.
std::string HeaderValue(std::string_view message, std::string_view name);

}  // namespace orv::test
