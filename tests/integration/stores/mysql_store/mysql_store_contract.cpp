// The MySQL store in the platform contract: the store's own database on the
// real MariaDB the tests start (one server for the program, the store made
// afresh for each scenario), reached through a loopback relay that reads
// the order query's window and can drop a connection, cut an answer or
// answer an order's item query with the server's error. The client reads
// the order query a page of rows at a time (a keyset on the order's id); its
// list failures are the ones a database gives: the login refused, a table
// missing, the answer cut, the statement refused, no server.
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/dmd_integration_orvadm.h"
#include "format_settings.h"
#include "mariadb_server.h"
#include "mysql_store/mysql_store_client.h"
#include "mysql_store/store_schema.h"
#include "platform_contract.h"

namespace orv::test {
namespace {

using namespace contract;

constexpr const char* kDatabase = "contract_shop";
constexpr const char* kMysqlStoreContractUser = "contract_reader";
constexpr const char* kMysqlStoreContractPassword = "Leitura-C0ntrato";


// The server of the program, started at its first use.
MariaDbServer& StoreServer() {
  static const std::unique_ptr<MariaDbServer> server = [] {
    if (!MariaDbServer::Installed())
      throw std::runtime_error("mariadb-server is not installed (no /usr/sbin/mariadbd): the MySQL store needs it");
    return std::make_unique<MariaDbServer>();
  }();
  return *server;
}

std::string Hex(const std::string& AText) {
  std::string out = "X'";
  char two[3];
  for (const unsigned char c : AText) {
    std::snprintf(two, sizeof two, "%02X", c);
    out += two;
  }
  return out + "'";
}

std::string MysqlStoreContractText(const std::string& AText) {
  std::string out = "'";
  for (char c : AText) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A loopback relay in front of the server: each connection is passed through
// and read on its way (the order query's window), or closed at once (a
// server that is not there), or cut a few bytes into the answer to the
// order query.
class StoreRelay {
 public:
  enum class Mode { Pass, CloseAtOnce, CutOrderAnswer };

  explicit StoreRelay(std::uint16_t AServerPort) : serverPort_(AServerPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (listen_ < 0 || wake_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      const std::string why = std::strerror(errno);
      Close();
      throw std::runtime_error("relay: " + why);
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~StoreRelay() {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);  // every thread polls it
    acceptor_.join();                         // then no connection is added
    for (std::thread& t : connections_) t.join();
    Close();
  }
  StoreRelay(const StoreRelay&) = delete;
  StoreRelay& operator=(const StoreRelay&) = delete;

  std::uint16_t Port() const { return port_; }
  void SetMode(Mode AMode) {
    std::lock_guard lock(mutex_);
    mode_ = AMode;
  }
  // What the item query of an order is answered with (see Pump).
  void OnItems(std::function<std::optional<DetailFailure>(std::int64_t)> AFailureOf) {
    std::lock_guard lock(mutex_);
    itemFailure_ = std::move(AFailureOf);
  }
  // AHook runs once, when the client next sends something, before it goes
  // on to the server.
  void OnNextSend(std::function<void()> AHook) {
    std::lock_guard lock(mutex_);
    nextSend_ = std::move(AHook);
  }
  // The start of the window the last order query asked for, as written.
  std::optional<std::string> LastWindow() const {
    std::lock_guard lock(mutex_);
    return window_;
  }

 private:
  static sockaddr_in Loopback(std::uint16_t APort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(APort);
    return addr;
  }
  void Close() {
    if (listen_ >= 0) ::close(listen_);
    if (wake_ >= 0) ::close(wake_);
  }
  Mode CurrentMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
  }
  // Waits until AFd or AOther (when not -1) has something to read: false
  // when the relay ends instead; AOtherReady tells which.
  bool Wait(int AFd, int AOther, bool& AOtherReady) const {
    pollfd fds[3] = {{wake_, POLLIN, 0}, {AFd, POLLIN, 0}, {AOther, POLLIN, 0}};
    int n = 0;
    while ((n = ::poll(fds, AOther >= 0 ? 3 : 2, -1)) < 0 && errno == EINTR) {
    }
    if (n < 0 || fds[0].revents) return false;
    AOtherReady = AOther >= 0 && fds[2].revents;
    return true;
  }

  void Accept() {
    bool unused = false;
    while (Wait(listen_, -1, unused)) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (CurrentMode() == Mode::CloseAtOnce) {
        ::close(client);
        continue;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in addr = Loopback(serverPort_);
      if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (server >= 0) ::close(server);
        ::close(client);
        continue;
      }
      connections_.emplace_back([this, client, server] { Pump(client, server); });
    }
  }

  // The server's error packet answering a statement (sequence 1).
  static std::string ErrorPacket(std::uint16_t ACode, const std::string& AState, const std::string& AMessage) {
    const std::string payload = std::string(1, '\xFF') + static_cast<char>(ACode & 0xFF) +
                                static_cast<char>(ACode >> 8) + "#" + AState + AMessage;
    const std::size_t n = payload.size();
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), '\x01'} +
           payload;
  }
  // The failure set for the order whose item query the bytes hold, if any;
  // a page's item query fails when one of its orders' would.
  std::optional<DetailFailure> ItemFailure(const std::string& ABytes) const {
    std::vector<std::int64_t> orders;
    std::int64_t order = 0;
    if (const auto at = ABytes.find("itm.order_id = "); at != std::string::npos) {
      if (std::sscanf(ABytes.c_str() + at + 15, "%ld", &order) == 1) orders.push_back(order);
    } else if (const auto in = ABytes.find("itm.order_id in ("); in != std::string::npos) {
      for (const char* p = ABytes.c_str() + in + 17; std::sscanf(p, "%ld", &order) == 1;) {
        orders.push_back(order);
        p = std::strpbrk(p, ",)");
        if (!p || *p == ')') break;
        ++p;
      }
    }
    std::lock_guard lock(mutex_);
    for (const std::int64_t o : orders)
      if (const auto failure = itemFailure_ ? itemFailure_(o) : std::nullopt) return failure;
    return std::nullopt;
  }

  // Passes the bytes both ways until one side closes. An order's item query
  // set to fail is answered with the server's refusal (a statement denied, a
  // lock wait) without reaching it, or its answer is cut, or the connection
  // dropped.
  void Pump(int AClient, int AServer) {
    std::string up;        // what the client sent, to find the order query in
    bool cutNext = false;  // the order query went up: its answer is to be cut
    char buffer[16384];
    for (bool serverReady = false; Wait(AClient, AServer, serverReady);) {
      const int from = serverReady ? AServer : AClient;
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n <= 0) break;
      if (from == AServer && cutNext) {
        (void)!::write(AClient, buffer, std::min<ssize_t>(n, 40));
        break;
      }
      if (from == AClient) {
        std::function<void()> hook;
        {
          std::lock_guard lock(mutex_);
          hook.swap(nextSend_);
        }
        if (hook) hook();
        if (const auto failure = ItemFailure(std::string(buffer, n))) {
          if (*failure == DetailFailure::NoAnswer) break;
          if (*failure == DetailFailure::CutJson) {
            cutNext = true;
          } else {
            const std::string refusal =
                *failure == DetailFailure::Refused403
                    ? ErrorPacket(1142, "42000", "SELECT command denied to user 'contract_reader'@'127.0.0.1' for "
                                                 "table `order_sku`")
                    : ErrorPacket(1205, "HY000", "Lock wait timeout exceeded; try restarting transaction");
            (void)!::write(AClient, refusal.data(), refusal.size());
            continue;
          }
        }
        up.append(buffer, n);
        const std::string mark = "ord.creationDate >= '";
        if (const auto at = up.find(mark); at != std::string::npos && up.size() >= at + mark.size() + 16) {
          std::lock_guard lock(mutex_);
          window_ = up.substr(at + mark.size(), 16);
          cutNext = mode_ == Mode::CutOrderAnswer;
          up.erase(0, at + mark.size());
        }
      }
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(from == AClient ? AServer : AClient, buffer + done, n - done);
        if (w <= 0) break;
        done += w;
      }
    }
    ::close(AClient);
    ::close(AServer);
  }

  std::uint16_t serverPort_;
  int listen_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  Mode mode_ = Mode::Pass;
  std::optional<std::string> window_;
  std::function<std::optional<DetailFailure>(std::int64_t)> itemFailure_;
  std::function<void()> nextSend_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // only the acceptor adds to it
};

// The client with pages of 4 rows and a bound of 3 pages a pass, so that a
// list can pass it.
class BoundedMySqlStore : public TOrvPellowDigitalMySQLV1 {
 public:
  static constexpr int kBound = 3;
  static constexpr std::size_t kRows = 4;
  int MaxOrderPages() const override { return kBound; }
  std::size_t RowsPerPage() const override { return kRows; }
};

class MySqlStoreContract : public PlatformAdapter {
 public:
  MySqlStoreContract() : relay_(StoreServer().Port()) {
    relay_.OnItems([this](std::int64_t AOrder) { return DetailFailureOf(AOrder); });
    StoreServer().Execute(std::string("drop database if exists ") + kDatabase + ";\ncreate database " + kDatabase +
                          " character set utf8mb4;\nuse " + kDatabase + ";\n" + MySqlStoreTables("varbinary(60)") + Grants());
  }

  std::string EnviromClass() const override { return "PellowDigitalMySQLV1"; }
  void Register() const override { RegisterPlatformClient<BoundedMySqlStore>(EnviromClass()); }
  std::optional<int> PageBound() const override { return BoundedMySqlStore::kBound; }
  bool ModelsDetailFailures() const override { return true; }
  std::map<std::string, std::string> SettingsColumns() const override {
    return {{"BASE_URL", "'127.0.0.1:" + std::to_string(relay_.Port()) + "'"},
            {"RESOURCE_URI", std::string("'") + kDatabase + "'"},
            {"CONSUMER_KEY", std::string("'") + kMysqlStoreContractUser + "'"},
            {"CONSUMER_SECRET", std::string("'") + kMysqlStoreContractPassword + "'"}};
  }
  std::optional<std::string> NotApplicable(Scenario AScenario) const override {
    switch (AScenario) {
      case Scenario::CredentialEchoed:
        return "the store is a MariaDB database: its refusal of a login names the user, never the password";
      case Scenario::PushRefused: return "the store is only read: nothing is sent back when an order becomes a quote";
      case Scenario::InvoiceXml: return "the store takes no invoices from the ERP: its invoice step sends nothing";
      case Scenario::StatusListEntryEmpty:
        return "the store's orders are those of accepted auctions: no ORDER_STATUS is read";
      case Scenario::AmountsOutOfReach:
        return "the store keeps its prices in DECIMAL(12,2) columns: it holds no amount beyond the quote's";
      case Scenario::FullAnswerOfOneInstant:
        return "the client pages the order query by the order's id (a keyset), not by time: a page full of one "
               "instant is followed by the next page";
      case Scenario::KeyOverPlainHttp:
        return "the store is read over the MySQL protocol, not http: the password never travels as itself (the "
               "server's challenge is answered with its hash)";
      case Scenario::StopWhileReading:
        return "a statement to the store is not cut by the stop (each has its time limit): the pass stops between "
               "them, so no read is cut short";
      case Scenario::LineDiscount:
        return "a store order's items (order_sku) carry no discount: its discounts are rows of the whole order "
               "(order_total)";
      case Scenario::SettingRefused:
        return "the store's orders are read from its database by date: no status setting is read";
      case Scenario::TokenRefused:
        return "the store's database is read with a user and password of the settings: no token is asked for";
      case Scenario::StatusLostByAnOlderRelease:
        return "the store's orders are read as its order query brings them: an order the query no longer brings is "
               "not read (one listed again gets its status)";
      default: return std::nullopt;
    }
  }

  void WhileAnswering(std::function<void()> AEdit) override { relay_.OnNextSend(std::move(AEdit)); }

  // The rows a page of the order query holds (the client's LIMIT); an order
  // of the fake is one row.
  int PageSize() const override { return static_cast<int>(BoundedMySqlStore::kRows); }
  // Each order a store order of its own, with its buyer, auction, items and
  // amounts (in cents, as the store keeps them).
  void SetOrders(std::vector<Order> AOrders) override {
    std::string sql = std::string("use ") + kDatabase + ";\n";
    for (const Order& o : AOrders) {
      const std::string id = std::to_string(o.id), at = MysqlStoreContractText(DateTimeText(o.created));
      sql += "delete from `order` where id = " + id + ";\ndelete from order_auction where order_id = " + id +
             ";\ndelete from customer where id = " + id + ";\ndelete from order_sku where order_id = " + id +
             ";\ndelete from order_total where order_id = " + id + ";\ndelete from order_shipping where order_id = " +
             id + ";\ndelete from order_shipping_address where order_shipping_id = " + id +
             ";\ndelete from order_payment where order_id = " + id +
             ";\ndelete from order_payment_transaction where order_payment_id = " + id +
             ";\ndelete from order_payment_transaction_payment where order_payment_transaction_id = " + id + ";\n";
      // where it goes (the store's one address of an order), and how it is paid
      const Address& a = o.shipping;
      sql += "insert into order_shipping values (" + id + ", " + id + ");\n"
             "insert into order_shipping_address (order_shipping_id, receiver, postalCode, street, number, "
             "complement, neighborhood, city, state, country) values (" + id + ", " +
             Hex(o.recipient.empty() ? o.buyer : o.recipient) + ", " +
             MysqlStoreContractText(a.zip) + ", " + MysqlStoreContractText(a.street) + ", " +
             MysqlStoreContractText(a.number) + ", " + MysqlStoreContractText(a.complement) + ", " +
             MysqlStoreContractText(a.neighborhood) + ", " + MysqlStoreContractText(a.city) + ", " +
             MysqlStoreContractText(a.state) + ", 'BR');\n";
      if (!o.payment.empty())
        sql += "insert into order_payment values (" + id + ", " + id + ");\ninsert into order_payment_transaction "
               "values (" + id + ", " + id + ");\ninsert into order_payment_transaction_payment "
               "(order_payment_transaction_id, paymentSystem, paymentSystemName, Value, installments, paymentId, "
               "`group`, tid, nsu) values (" + id + ", " + PaymentSystemOf(o) + ", 'Pix', " +
               Money(o.StatedTotal()) + ", '1', 'P-" + id + "', 'instantPayment', 'T-" + id + "', 'N-" + id +
               "');\n";
      sql += "insert into `order` values (" + id + ", 9, 'PD-" + id + "', " + at + ", " + at +
             ", 1, 'approved', 'aprovado', 1, 'S-" + id + "', 'web', " + Money(o.StatedTotal()) + ", 0, " + id +
             ");\n";
      sql += "insert into order_auction (order_id, firstBidEnd, status) values (" + id + ", " + at + ", 'accepted');\n";
      sql += "insert into customer values (" + id + ", " + Hex(o.buyer) + ", X'', 'CPF', " + MysqlStoreContractText(o.cpf) +
             ", '(44) 3222-1000');\n";
      for (const Line& l : o.lines)
        sql += "insert into order_sku (order_id, refid, quantity, skuName, price) values (" + id + ", " + MysqlStoreContractText(l.sku) +
               ", " + std::to_string(static_cast<int>(l.quantity)) + ", 'item', " + Money(l.price) + ");\n";
      sql += "insert into order_total values (" + id + ", 'Discounts', " +
             std::to_string(-std::llround(o.discount * 100)) + "), (" + id + ", 'Shipping', " +
             std::to_string(std::llround(o.freight * 100)) + ");\n";
    }
    StoreServer().Execute(sql);
  }
  std::string ListResource() const override { return std::string(kDatabase) + ".order"; }
  std::vector<std::string> OrderStatuses() const override { return {"approved", "invoiced"}; }
  // The store's order is invoiced: its status and its last change move on,
  // which brings it into the window again.
  bool ChangeStatus(std::int64_t AOrder) override {
    StoreServer().Execute(std::string("update ") + kDatabase +
                          ".`order` set status = 'invoiced', statusDescription = 'faturado', lastChange = "
                          "date_add(lastChange, interval 1 minute) where id = " + std::to_string(AOrder) + ";\n");
    return true;
  }
  std::optional<std::string> Lacks(Field AField) const override {
    if (AField == Field::BillingAddress)
      return "the store keeps one address of an order, its shipping's (order_shipping_address): the customer "
             "takes it too";
    if (AField == Field::Carrier) return "the store's tables the client reads name no carrier";
    return std::nullopt;
  }
  // The store names a payment system by its number (INTEGRACAO_MARKETPLACE.FORMA_PGTO_ID).
  static std::string PaymentSystemOf(const Order& AOrder) {
    int n = 0;
    for (const char c : AOrder.payment) n = (n * 31 + static_cast<unsigned char>(c)) % 9000;
    return std::to_string(1000 + n);
  }
  std::string PaymentMapping(const Order& AOrder, const std::string& ACharge) const override {
    return "insert into INTEGRACAO_MARKETPLACE (FILIAL, ENVIRONMENT, FORMA_PGTO_ID, TIPO_COBRANCA, TAXA_MKTPLACE) "
           "values (1, 4, " + PaymentSystemOf(AOrder) + ", '" + ACharge + "', 0)";
  }
  std::optional<TDateTime> ListedSince() const override {
    const auto window = relay_.LastWindow();
    int y = 0, m = 0, d = 0, h = 0, n = 0;
    TDateTime value = 0;
    if (!window || std::sscanf(window->c_str(), "%4d-%2d-%2d %2d:%2d", &y, &m, &d, &h, &n) != 5 ||
        !TryEncodeDateTime(y, m, d, h, n, 0, 0, value))
      return std::nullopt;
    return value;
  }

  // The store's failures, put in place on the server or on the relay; none
  // puts back a store that answers.
  void FailLists(std::optional<ListFailure> AFailure) override {
    PlatformAdapter::FailLists(AFailure);
    const std::string db = kDatabase, user = std::string("'") + kMysqlStoreContractUser + "'@'127.0.0.1'";
    std::string sql = Grants();  // the password and the grants as they were
    if (tableAway_) sql += "rename table " + db + ".order_total_away to " + db + ".order_total;\n";
    tableAway_ = false;
    relay_.SetMode(StoreRelay::Mode::Pass);
    if (AFailure) {
      switch (*AFailure) {
        case ListFailure::Refused401:  // the store no longer takes the password
          sql += "alter user " + user + " identified by 'outra-senha';\n";
          break;
        case ListFailure::HtmlPage:  // a table the order query reads is missing
          sql += "rename table " + db + ".order_total to " + db + ".order_total_away;\n";
          tableAway_ = true;
          break;
        case ListFailure::CutJson: relay_.SetMode(StoreRelay::Mode::CutOrderAnswer); break;
        case ListFailure::ServerError:  // the server refuses the statement
          sql +=
              "revoke select on " + db + ".* from " + user + ";\ngrant select on " + db + ".`order` to " + user + ";\n";
          break;
        case ListFailure::NoAnswer: relay_.SetMode(StoreRelay::Mode::CloseAtOnce); break;
      }
    }
    StoreServer().Execute(sql);
  }
  std::string NoAnswerCause(const std::string& AHost, int) const override {
    return "Can't connect to server on '" + AHost + "'";
  }
  std::vector<std::string> ListFailureWhy(ListFailure AFailure, std::vector<std::string> AOfHttp) const override {
    switch (AFailure) {
      case ListFailure::Refused401: return {"Access denied"};
      case ListFailure::HtmlPage: return {"doesn't exist"};
      case ListFailure::CutJson: return {"Lost connection"};
      case ListFailure::ServerError: return {"command denied"};
      case ListFailure::NoAnswer: return {"Lost connection", "Can't connect"};
    }
    return AOfHttp;
  }

 private:
  static std::string Grants() {
    return std::string("create or replace user '") + kMysqlStoreContractUser + "'@'127.0.0.1' identified by '" + kMysqlStoreContractPassword +
           "';\ngrant select on " + kDatabase + ".* to '" + kMysqlStoreContractUser + "'@'127.0.0.1';\n";
  }

  StoreRelay relay_;
  bool tableAway_ = false;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MySqlStore, PlatformContract,
                         ::testing::Values(contract::Platform::Of<MySqlStoreContract>("MySqlStore")),
                         contract::PlatformName);

}  // namespace orv::test
