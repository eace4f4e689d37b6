#pragma once
// The database objects the customer queries read, made by hand for the tests:
// the app's customer view VWS_ORVREP_CLIENTES over a plain table
// FX_ORVREP_CLIENTES (one row per customer, the view's columns) and, as the
// ERP's view lists the active customers, over the active CLIENTES rows that
// have none there (code, kind, names, document, salesmen and app number), the credit
// procedure P_LIMITE_CREDITO_CLIENTE (one row for a customer whose
// LIMITE_TOTAL is set: the limit, what is used and what is left), the
// integrated-orders view V_PEDIDOS_INTEGRACAO over FX_PEDIDOS_INTEGRACAO, and
// the salesman notes table CLIENTES_VENDEDOR_OBS and the fiscal-recipient
// table FISCO_DESTINATARIO, and the service's own tables (service_tables.sql),
// ORV_GRAVACOES_EM_CURSO among them, the write keys makers of one new
// document take turns on;
// with them the generated tables CLIENTES, CEP, PAISES, REGIAO, FILIAL,
// CLIENTES_VENDEDOR_FILIAL, USUARIOS, VENDEDOR and LIVRE, and the country 23
// of PAISES that new customers are registered in.
#include <string>

namespace orv::test {

std::string CustomerFixtureScript();
// The objects made by hand alone (no generated table, no FISCO_DESTINATARIO),
// for a database that has the generated tables from elsewhere.
std::string CustomerStandInsScript();
// The row of the customers' country (PAISES 23), which every new customer names.
std::string CustomersCountryScript();
// The fiscal-recipient table alone.
std::string FiscoDestinatarioScript();
// `count` customers of the app's view (codes 1 to count), all of one company
// document ("11.222.333/0001-81") and every text column filled, for benchmarks.
std::string ManyOrvRepCustomersScript(int count);

}  // namespace orv::test
