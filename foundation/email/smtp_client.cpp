#include "smtp_client.h"
#include "failure_scope.h"

#include "text_utils.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace orv::email {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using CurlHandle = std::unique_ptr<CURL, Deleter<CURL, curl_easy_cleanup>>;
struct MultiDeleter {
  void operator()(CURLM* p) const { curl_multi_cleanup(p); }
};
using CurlMulti = std::unique_ptr<CURLM, MultiDeleter>;
using CurlList = std::unique_ptr<curl_slist, Deleter<curl_slist, curl_slist_free_all>>;
using CurlMime = std::unique_ptr<curl_mime, Deleter<curl_mime, curl_mime_free>>;
using CurlUrl = std::unique_ptr<CURLU, Deleter<CURLU, curl_url_cleanup>>;

std::string WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return std::string(line);
}

// The code of a reply line that begins with three digits.
int ReplyCode(std::string_view line) { return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'); }

void Append(CurlList& list, const std::string& item) {
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (!grown) throw std::bad_alloc();
  (void)list.release();
  list.reset(grown);
}

// How long the session waits on the network before it looks at its limits
// and its cancel check again.
constexpr int kCheckIntervalMs = 250;

// Hands out a message made beforehand, as it stands.
struct RawReader {
  std::string_view rest;
  static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* reader = static_cast<RawReader*>(self);
    const std::size_t n = std::min(size * count, reader->rest.size());
    std::copy_n(reader->rest.data(), n, buffer);
    reader->rest.remove_prefix(n);
    return n;
  }
};

std::string Seconds(std::chrono::milliseconds d) {
  const auto ms = d.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000) + "," + std::to_string(ms % 1000 / 100);
}

}  // namespace

struct SmtpClient::Impl {
  SmtpClientSettings settings;
  CurlHandle curl;
  CurlMulti multi;  // keeps the session's connection between messages
  std::string urlError;  // the host or port cannot make a URL
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // What the current transfer has shown so far, from the protocol transcript.
  bool transactionStarted = false;
  std::string pendingRecipient;
  std::string lastRefusal;
  std::string messageRefusal;  // a 4xx or 5xx to DATA or the final dot
  std::string senderRefusal;   // a 4xx or 5xx to MAIL FROM
  std::string loginRefusal;    // a 5xx to the login (AUTH and what follows it)
  bool authSent = false;       // AUTH went, in this transfer
  std::vector<SmtpResult::Refusal> refused;
  bool dataAccepted = false;   // 354 to DATA
  std::string finalReply;      // the reply to the final dot, once it came
  bool serviceClosing = false;  // a 421 to any command
  bool dataPending = false;    // DATA sent, its reply not yet read
  bool mailPending = false;    // MAIL FROM sent, its reply not yet read
  // The session's socket, also while libcurl no longer counts it active
  // (it ends a session inside calls of its own, a QUIT among them).
  curl_socket_t socket = CURL_SOCKET_BAD;
  std::chrono::steady_clock::time_point lastByte;
  enum class Stop { None, Idle, Cancel } stop = Stop::None;

  explicit Impl(SmtpClientSettings s);
  void Configure();
  std::string Redact(std::string text) const;
  void OnCommand(std::string_view line);
  void OnReply(std::string_view text);
  std::chrono::steady_clock::time_point Now() const {
    return settings.clock ? settings.clock() : std::chrono::steady_clock::now();
  }
  // Whether the session must end now: cancelled, or idle past the limit.
  bool MustStop();
  void ShutSocket();

  // Runs the transfer set on the handle to its end, within the limits.
  CURLcode Perform();
  void ResetTranscript();

  static int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self);
  static CURLcode OnSslContext(CURL*, void* sslContext, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int OnCloseSocket(void* self, curl_socket_t socket);
  static int OnSocketOpen(void* self, curl_socket_t socket, curlsocktype);
};

SmtpClient::Impl::Impl(SmtpClientSettings s)
    : settings(std::move(s)), curl(curl_easy_init()), multi(curl_multi_init()) {
  if (!curl || !multi) throw std::runtime_error("curl init failed");
  Configure();
}

void SmtpClient::Impl::Configure() {
  CURL* h = curl.get();
  CurlUrl url(curl_url());
  const char* scheme = settings.security == SmtpSecurity::ImplicitTls ? "smtps" : "smtp";
  const std::string port = std::to_string(settings.port);
  char* text = nullptr;
  CURLUcode uc = curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0);
  if (!uc) uc = curl_url_set(url.get(), CURLUPART_HOST, settings.host.c_str(), 0);
  if (!uc) uc = curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0);
  if (!uc) uc = curl_url_get(url.get(), CURLUPART_URL, &text, 0);
  if (uc) {
    urlError = std::string(curl_url_strerror(uc)) + " (" + settings.host + ":" + port + ")";
    return;
  }
  curl_easy_setopt(h, CURLOPT_URL, text);
  curl_free(text);

  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.limits.connectTimeout.count()));
  // libcurl waits for some replies (the one to the final dot, to QUIT) inside
  // a call of its own: the progress callback, asked there each second, ends
  // those; its own reply limit is a backstop.
  const auto idleSeconds = std::chrono::ceil<std::chrono::seconds>(settings.limits.idleTimeout).count();
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<long long>(idleSeconds, 1)));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnCloseSocket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &Impl::OnSocketOpen);
  curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
  // The transcript tells which recipients were refused and whether the mail
  // transaction had begun; nothing of it is kept or written anywhere.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Impl::OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
  // a refused recipient does not stop the others
#if LIBCURL_VERSION_NUM >= 0x080200
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif

  if (settings.security != SmtpSecurity::None) {
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
      curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &Impl::OnSslContext);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    }
  }
  if (settings.authenticate) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
  }
}

int SmtpClient::Impl::OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
  auto* impl = static_cast<Impl*>(self);
  const std::string_view text(data, size);
  if (type != CURLINFO_TEXT) impl->lastByte = impl->Now();
  if (type == CURLINFO_HEADER_OUT) impl->OnCommand(text);
  if (type == CURLINFO_HEADER_IN) impl->OnReply(text);
  return 0;
}

void SmtpClient::Impl::OnCommand(std::string_view line) {
  // Only the verb is looked at: AUTH lines carry credentials.
  pendingRecipient.clear();
  if (StartsWithText(line, "MAIL FROM:")) transactionStarted = true;
  if (StartsWithText(line, "AUTH ")) authSent = true;
  mailPending = StartsWithText(line, "MAIL FROM:");
  dataPending = StartsWithText(line, "DATA");
  if (StartsWithText(line, "RCPT TO:")) {
    const auto lt = line.find('<');
    const auto gt = line.rfind('>');
    if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt)
      pendingRecipient = std::string(line.substr(lt + 1, gt - lt - 1));
  }
}

void SmtpClient::Impl::OnReply(std::string_view text) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string line = WithoutLineEnd(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // the last line of a reply: three digits, then a blank or nothing
    const bool last = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                      (line.size() == 3 || line[3] == ' ');
    if (!last) continue;
    const bool negative = line[0] == '4' || line[0] == '5';
    if (negative) lastRefusal = line;
    const bool toTheSender = mailPending && SmtpFailureScope(ReplyCode(line), TSmtpStep::Sender) == TFailureScope::Road;
    const bool toTheMessage = dataPending || (dataAccepted && finalReply.empty()) || (mailPending && !toTheSender);
    if (negative && toTheMessage) messageRefusal = line;
    if (negative && toTheSender) senderRefusal = line;
    if (line[0] == '5' && authSent && !transactionStarted) loginRefusal = line;
    if (line.starts_with("421")) serviceClosing = true;
    if (dataAccepted && finalReply.empty()) finalReply = line;
    if (dataPending && line[0] == '3') dataAccepted = true;
    dataPending = mailPending = false;
    if (!pendingRecipient.empty() && negative)
      refused.push_back(
          {pendingRecipient, line, SmtpFailureScope(ReplyCode(line), TSmtpStep::Recipient) == TFailureScope::Road});
    pendingRecipient.clear();
  }
}

bool SmtpClient::Impl::MustStop() {
  if (stop == Stop::None && settings.cancel && settings.cancel()) stop = Stop::Cancel;
  if (stop == Stop::None && Now() - lastByte >= settings.limits.idleTimeout) stop = Stop::Idle;
  return stop != Stop::None;
}

int SmtpClient::Impl::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* impl = static_cast<Impl*>(self);
  if (!impl->MustStop()) return 0;
  // libcurl, given up inside a wait of its own, would send QUIT and wait for
  // its reply before it lets go: a shut socket ends that at once.
  impl->ShutSocket();
  return 1;
}

void SmtpClient::Impl::ShutSocket() {
  if (socket != CURL_SOCKET_BAD) ::shutdown(socket, SHUT_RDWR);
}

int SmtpClient::Impl::OnSocketOpen(void* self, curl_socket_t socket, curlsocktype) {
  static_cast<Impl*>(self)->socket = socket;
  return CURL_SOCKOPT_OK;
}

int SmtpClient::Impl::OnCloseSocket(void* self, curl_socket_t socket) {
  auto* impl = static_cast<Impl*>(self);
  if (impl->socket == socket) impl->socket = CURL_SOCKET_BAD;
  return ::close(socket);
}

CURLcode SmtpClient::Impl::OnSslContext(CURL*, void* sslContext, void* self) {
  auto* impl = static_cast<Impl*>(self);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  const int ok = X509_STORE_load_file(store, impl->settings.caFile.c_str());
  ERR_clear_error();
  return ok == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::string SmtpClient::Impl::Redact(std::string text) const {
  const std::string& secret = settings.password;
  if (secret.empty()) return text;
  for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 3))
    text.replace(pos, secret.size(), "***");
  return text;
}

CURLcode SmtpClient::Impl::Perform() {
  CURL* h = curl.get();
  CURLM* m = multi.get();
  CURLcode code = CURLE_OK;
  if (const CURLMcode added = curl_multi_add_handle(m, h); added != CURLM_OK) {
    std::snprintf(errorBuffer, CURL_ERROR_SIZE, "%s", curl_multi_strerror(added));
    return CURLE_FAILED_INIT;
  }
  for (bool running = true; running;) {
    int active = 0;
    const CURLMcode mc = curl_multi_perform(m, &active);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        running = false;
      }
    }
    if (!running) break;
    if (mc != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      std::snprintf(errorBuffer, CURL_ERROR_SIZE, "%s", curl_multi_strerror(mc));
      break;
    }
    if (MustStop()) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(m, nullptr, 0, kCheckIntervalMs, nullptr);
  }
  return code;
}

void SmtpClient::Impl::ResetTranscript() {
  transactionStarted = false;
  pendingRecipient.clear();
  lastRefusal.clear();
  messageRefusal.clear();
  senderRefusal.clear();
  loginRefusal.clear();
  authSent = false;
  refused.clear();
  dataAccepted = dataPending = mailPending = false;
  finalReply.clear();
  serviceClosing = false;
  stop = Stop::None;
  lastByte = Now();
  errorBuffer[0] = '\0';
}

SmtpClient::SmtpClient(SmtpClientSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

SmtpClient::~SmtpClient() { Close(); }

bool SmtpClient::Open() const { return impl_->socket != CURL_SOCKET_BAD; }

void SmtpClient::Close() {
  if (!Open()) return;
  // a server that closed the connection meanwhile (or says anything unasked)
  // gets no new one just to be told goodbye
  pollfd idle{impl_->socket, POLLIN, 0};
  if (::poll(&idle, 1, 0) != 0) {
    impl_->ShutSocket();
    return;
  }
  // A NOOP on a connection not to be kept: libcurl sends QUIT after it, here,
  // where the limits and the cancel check still hold.
  CURL* h = impl_->curl.get();
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  impl_->ResetTranscript();
  impl_->Perform();
  impl_->ShutSocket();  // whatever came of it, nothing more goes on this connection
  curl_multi_remove_handle(impl_->multi.get(), h);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
}

SmtpResult SmtpClient::Send(const SmtpMessage& message, bool keepOpen) {
  SmtpResult result;
  if (!impl_->urlError.empty()) {
    result.status = SmtpResult::Status::ConnectionFailed;
    result.error = impl_->urlError;
    return result;
  }
  CURL* h = impl_->curl.get();

  CurlMime mime;
  RawReader raw{message.raw};
  if (message.raw.empty()) {
    mime.reset(curl_mime_init(h));
    curl_mimepart* body = curl_mime_addpart(mime.get());
    curl_mime_data(body, message.body.data(), message.body.size());
    curl_mime_type(body, message.bodyContentType.c_str());
    curl_mime_encoder(body, "base64");
    for (const auto& a : message.attachments) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_filedata(part, a.path.c_str());
      curl_mime_filename(part, a.headerFileName.c_str());
      curl_mime_type(part, a.contentType.c_str());
      curl_mime_encoder(part, "base64");
    }
  }
  CurlList headers, recipients;
  if (message.raw.empty())
    for (const auto& line : message.headers) Append(headers, line);
  for (const auto& r : message.recipients) Append(recipients, "<" + r + ">");
  const std::string from = "<" + message.mailFrom + ">";

  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (message.raw.empty()) {
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  } else {
    // libcurl doubles a leading dot and ends the message with CR LF "." CR LF
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &RawReader::Read);
    curl_easy_setopt(h, CURLOPT_READDATA, &raw);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.raw.size()));
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  }
  // the last message ends the session here, where the limits still hold
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, keepOpen ? 0L : 1L);

  impl_->ResetTranscript();

  const CURLcode code = impl_->Perform();
  // The session is in no state to go on, and a QUIT to a silent server would
  // wait again: its connection is shut, so nothing more is sent on it.
  if (impl_->stop != Impl::Stop::None) impl_->ShutSocket();
  // a transfer taken out before its end closes its connection without QUIT
  curl_multi_remove_handle(impl_->multi.get(), h);

  curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
  curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);

  for (auto& r : impl_->refused) result.refused.push_back({r.address, impl_->Redact(r.reply), r.temporary});
  if (code == CURLE_OK) return result;
  result.status = impl_->transactionStarted ? SmtpResult::Status::SendFailed : SmtpResult::Status::ConnectionFailed;
  result.messageRefused = !impl_->messageRefusal.empty() &&
                          SmtpFailureScope(ReplyCode(impl_->messageRefusal), TSmtpStep::Message) == TFailureScope::Item;
  const std::string& account = impl_->loginRefusal.empty() ? impl_->senderRefusal : impl_->loginRefusal;
  result.accountRefused = !account.empty() && account[0] == '5';
  if (!impl_->lastRefusal.empty()) result.reply = impl_->Redact(impl_->lastRefusal);
  result.serviceClosing = impl_->serviceClosing;
  std::string error;
  result.stopped = impl_->stop != Impl::Stop::None;
  if (impl_->stop == Impl::Stop::Cancel) {
    result.cancelled = true;
    error = "Envio interrompido: o serviço está parando";
  } else if (impl_->stop == Impl::Stop::Idle) {
    error = "O servidor SMTP ficou " + Seconds(impl_->settings.limits.idleTimeout) + " s sem responder";
  } else {
    error = impl_->errorBuffer[0] ? impl_->errorBuffer : curl_easy_strerror(code);
  }
  if (!impl_->lastRefusal.empty() && error.find(impl_->lastRefusal) == std::string::npos)
    error += " - " + impl_->lastRefusal;
  result.error = impl_->Redact(std::move(error));
  return result;
}

}  // namespace orv::email
