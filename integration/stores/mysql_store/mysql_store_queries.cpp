/*
 * Builds the text of the SELECT statements for the store's orders and their items; nothing here
 * runs them or keeps state between calls. The order statement passes its database name through the
 * identifier check before any text is joined, while the other inputs are numbers and a formatted
 * date. The item statements share one column list and name their table without a database, so they
 * read from the session's default one. Both order and item rows come sorted by order id, which
 * lets a caller page through orders and match items to them.
 */
#include "mysql_store/mysql_store_queries.h"

#include <stdexcept>
#include <vector>

#include "format_settings.h"

namespace orv {

// Explicit ASCII ranges keep the answer independent of the locale and reject accented letters,
// whose UTF-8 bytes fall outside them.
bool TOrvMySQLStoreQueries::IsValidIdentifier(const std::string& AName) {
  // The loop alone would accept an empty name. Length 64, MySQL's limit for a database name, still
  // passes; 65 fails.
  if (AName.empty() || AName.size() > 64) return false;
  for (char c : AName)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string TOrvMySQLStoreQueries::QuoteIdentifier(const std::string& AName) {
  // A name that passes holds no backtick, so the quoting below needs no escaping.
  if (!IsValidIdentifier(AName))
    throw std::invalid_argument("nome de banco de dados inválido: só letras, dígitos e \"_\" são aceitos");
  return "`" + AName + "`";
}

// Seconds are dropped: 10:15:42 becomes 10:15, which MySQL reads as 10:15:00. As a lower bound
// this can only widen the window, by less than a minute.
std::string TOrvMySQLStoreQueries::ToMySQLDateTime(TDateTime AValue) {
  return "'" + FormatDateTime("yyyy-mm-dd hh:nn", AValue) + "'";
}

std::string TOrvMySQLStoreQueries::OrderSQL(const std::string& ADatabase, TDateTime AFrom, std::int64_t AAfterID,
                                            std::size_t ARows) {
  const std::string db = QuoteIdentifier(ADatabase) + ".";
  // Gives `shop`.`order` for a database named shop. The backticks are required because order is a
  // reserved word.
  auto table = [&](const char* name) { return db + "`" + name + "`"; };
  const std::string from = ToMySQLDateTime(AFrom);
  // The inner join leaves out orders without an accepted auction; the left joins keep an order
  // whose customer, address or payment is absent, with NULL columns. Totals are summed in
  // subqueries so that they don't multiply rows: Discounts summing to -1500 gives 15.00. The limit
  // counts joined rows, so an order with two payments uses two. The parentheses around the three
  // dates make the id bound apply to each of them, as "and" binds tighter than "or".
  const std::vector<std::string> lines = {
      "select",
      "  ord.id as order_id,",
      "  ord.user_id,",
      "  ord.orderId as order_code,",
      "  ord.creationDate,",
      "  ord.sales_channel_id as company_id,",
      "  ord.status,",
      "  upper(ord.statusDescription) as statusDescription,",
      "  ord.sequence,",
      "  ord.sellerOrderId,",
      "  ord.origin,",
      "  ord.value as order_total,",
      "  ord.comission comission_total,",
      "  oauc.priority_user_id,",
      "  oauc.winner_user_id,",
      "  oauc.firstBidEnd,",
      "  oauc.secondBidEnd,",
      "  oauc.status as status_auction,",
      "  upper(cus.firstName) as customer_firstName,",
      "  upper(cus.lastName) as customer_lastName,",
      "  upper(cus.documentType) as customer_documentType,",
      "  upper(cus.document) as customer_document,",
      "  cus.phone as customer_phone,",
      "  upper(oso.receiver) as customer_contact,",
      "  oso.postalCode as customer_zipcode,",
      "  upper(oso.street) as customer_street,",
      "  upper(oso.number) as customer_street_number,",
      "  upper(oso.complement) as customer_street_complement,",
      "  upper(oso.neighborhood) as customer_street_neighborhood,",
      "  upper(oso.city) as customer_street_city,",
      "  upper(oso.state) as customer_street_state,",
      "  upper(oso.country) as customer_street_country,",
      "  optp.paymentSystem,",
      "  upper(optp.paymentSystemName) as paymentSystemName,",
      "  optp.Value as paymentValue,",
      "  optp.installments as paymentInstallments,",
      "  optp.paymentId as paymentID,",
      "  optp.group as paymentGroup,",
      "  optp.tid as paymentTid,",
      "  optp.nsu as paymentNsu,",
      "  uspr.doc as priority_user_doc,",
      "  uswn.doc as winner_user_doc,",
      "  (select sum(otdsc.value * 0.01 * (-1)) from " + table("order_total") +
          " otdsc where otdsc.order_id = ord.id and otdsc.id = 'Discounts') as total_descontos,",
      "  (select sum(otfre.value * 0.01) from " + table("order_total") +
          " otfre where otfre.order_id = ord.id and otfre.id = 'Shipping') as total_frete,",
      "  (select sum(ottax.value * 0.01) from " + table("order_total") +
          " ottax where ottax.order_id = ord.id and ottax.id = 'Tax') as total_taxas",
      "from " + table("order") + " ord",
      "inner join " + table("order_auction") + " oauc on (oauc.order_id = ord.id and oauc.status = 'accepted')",
      "left join " + table("customer") + " cus on (ord.customer_id = cus.id)",
      "left join " + table("order_shipping") + " osh on (ord.id = osh.order_id)",
      "left join " + table("order_shipping_address") + " oso on (osh.id = oso.order_shipping_id)",
      "left join " + table("order_payment") + " opy on (ord.Id = opy.order_id)",
      "left join " + table("order_payment_transaction") + " opt on (opy.id = opt.order_payment_id)",
      "left join " + table("order_payment_transaction_payment") +
          " optp on (opt.id = optp.order_payment_transaction_id)",
      "left join " + table("user") + " uspr on (oauc.priority_user_id = uspr.id)",
      "left join " + table("user") + " uswn on (oauc.winner_user_id = uswn.id)",
      "where ( ( ord.creationDate >= " + from + " )",
      "or     ( ord.lastChange >= " + from + " )",
      "or     ( oauc.firstBidEnd >= " + from + " ) )",
      "and ord.id > " + std::to_string(AAfterID),
      "order by ord.id, ord.creationDate, ord.lastChange, oauc.firstBidEnd, optp.id",
      "limit " + std::to_string(ARows),
  };
  std::string sql;
  // The separator goes before each line but the first, so the text has no trailing line feed.
  for (const auto& line : lines) sql += (sql.empty() ? "" : "\n") + line;
  return sql;
}

namespace {

// Ends with a line feed so that a where clause can follow directly. The line total is rounded to
// cents: 3 at 3.333 gives 10.00.
constexpr const char* kItemColumns =
    "select\n  itm.id,\n  itm.order_id,\n  upper(itm.refid) as refid,\n  itm.quantity,\n"
    "  upper(itm.skuName) as skuName,\n  itm.price,\n  (round(itm.price * itm.quantity,2)) as total\n"
    "from order_sku itm\n";

}  // namespace

std::string TOrvMySQLStoreQueries::ItemSQL(std::int64_t AOrderID) {
  // The parentheses form a std::string first; without them two character pointers would be added,
  // which doesn't compile.
  return kItemColumns + ("where itm.order_id = " + std::to_string(AOrderID)) + "\norder by itm.order_id, itm.id";
}

std::string TOrvMySQLStoreQueries::PageItemsSQL(const std::vector<std::int64_t>& AOrderIDs) {
  std::string ids;
  // Ids 7 and 9 give "7, 9". An empty list would leave "in ()", which MySQL rejects; a repeated id
  // doesn't repeat its rows.
  for (const std::int64_t id : AOrderIDs) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return kItemColumns + ("where itm.order_id in (" + ids + ")") + "\norder by itm.order_id, itm.id";
}

}  // namespace orv
