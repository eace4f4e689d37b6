#pragma once
// DDL of the tables the tests build their databases from, one constant per
// table, kept in one place so every test and every later table definition
// meet here. Columns follow what the system reads and writes.
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::test::ddl {

// Database error texts, one row per distinct text (filled by position).
extern const std::string_view kMessages;
// Their translations (language 1 is the one shown).
extern const std::string_view kMessagesTranslation;
// The system's own accounts; the key comes from an identity when not given.
extern const std::string_view kUsers;

// The ERP's users and the salesmen, their cities and countries.
extern const std::string_view kUsuarios;
extern const std::string_view kVendedor;
extern const std::string_view kCep;
extern const std::string_view kPaises;
extern const std::string_view kClientes;
// Audit rows (no key).
extern const std::string_view kAuditoria;
// Orders, their production orders and the shipping of their items.
extern const std::string_view kPedido;
extern const std::string_view kProducao;
extern const std::string_view kPedCorpExpedicao;
extern const std::string_view kExpedicaoEmpenho;
// Products, their size grids (positions 01 to 05 here) and the grid position
// of a SKU (the procedure takes the SKU as the product code plus the size).
extern const std::string_view kProduto;
extern const std::string_view kGrade;
extern const std::string_view kProdutoGrade;
extern const std::string_view kProdutoPosGradeSku;
// Coded settings, key CODIGO + FILIAL.
extern const std::string_view kLivre;
// Mail accounts, their links to branch, mail origin and user, and the base
// documents of the e-mails.
extern const std::string_view kCfgEmails;
extern const std::string_view kCfgEmailsFilial;
extern const std::string_view kDocumentosBase;

// Quotes: the platform link of a product (key PRODUTO_ID, ENVIROMENT, SKU),
// the delivery type of a movement, and the status log of the quotes (its
// columns in table order: the integration inserts by position).
extern const std::string_view kIntegracaoProdutos;
extern const std::string_view kMovimentoTipoEntrega;
extern const std::string_view kOrcamentoStatusLog;

// ---- Integration base: the current status of a quote.
extern const std::string_view kOrcamentoStatus;
// ---- Store integration: the settings (INTEGRACAO_REST, 48 columns read) and
// its environments, order links, payment lines, status and payment-form
// mappings, attributes, category links, discounts, marketplaces, payment
// conditions, price tables, the order-status queue, brands and the order
// status history of the ERP; the columns the integration writes beyond the
// table classes' (MAGENTO_LOGS.PLATAFORMA, INTEGRACAO_CATEGORIES.FILIAL and
// GRUPO, INTEGRACAO_PRODUTO_CATEGORY.FILIAL), added to the generated tables.
extern const std::string_view kIntegracaoRest;
extern const std::string_view kIntegracaoEnviroment;
extern const std::string_view kIntegracaoPedidos;
extern const std::string_view kOrcamentoFormasPgtos;
extern const std::string_view kIntegracaoOrcamentoStatus;
extern const std::string_view kIntegracaoCategColecoes;
extern const std::string_view kIntegracaoProdutoDescontos;
extern const std::string_view kIntegracaoAtributes;
extern const std::string_view kIntegracaoCategoriesGrupos;
extern const std::string_view kPedidosStatus;
extern const std::string_view kIntegracaoPedidoStatus;
extern const std::string_view kIntegracoesFormasPgtos;
extern const std::string_view kIntegracaoMarketplace;
extern const std::string_view kIntegracaoCondPgtos;
extern const std::string_view kIntegracaoTabelas;
extern const std::string_view kIntegraPedidoStatusFila;
extern const std::string_view kIntegracaoMarcas;
extern const std::string_view kIntegrationColumns;

// The tables joined into one script.
std::string Script(std::initializer_list<std::string_view> tables);

}  // namespace orv::test::ddl

namespace orv::test::ddl {

// Users' login and devices: the columns of USUARIOS the login reads beyond the
// generated table (ORVREP, BLOQUEADO), the access tokens other programs of the
// ERP write, and the registered devices (a device inserted with ITEM -1 gets
// the next number of its user and kind).
extern const std::string_view kUsuariosLoginColumns;
extern const std::string_view kUsuariosToken;
extern const std::string_view kUsuariosDispositivos;

}  // namespace orv::test::ddl

namespace orv::test::ddl {

// ---- The sales representatives' app: stand-ins of the ERP's views and
// procedures over plain FX_ tables the tests fill. The users who may log in
// (VWS_ORVREP_USUARIOS over FX_ORVREP_USUARIOS); the app's quotes
// (VWS_ORVREP_ORCAMENTOS) and the quote procedures (P_UPDATE_ORCAMENTO and
// P_PRODUTOS_GRADE_TABELA record each call in FX_ORVREP_PROCEDURES); the
// receivables still open and overdue (with EMAILS_MOVIMENTO generated); the
// users' branches.
extern const std::string_view kOrvRepUsuarios;
extern const std::string_view kOrvRepOrcamentos;
extern const std::string_view kOrvRepReceber;
extern const std::string_view kOrvRepUsuariosFilial;
// The quantities pending quotes and orders hold per product and branch
// (VWS_ORCAMENTO_ITENS_PENDENTES, VWS_PEDIDO_ITENS_PENDENTES).
extern const std::string_view kOrvRepEstoquePendente;

}  // namespace orv::test::ddl
