#pragma once
// The record in which an order from outside the ERP (the app's JSON, a uMov.me
// visit, a Magento order) reaches the quote intake.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cmm_funcoes.h"
#include "date_time.h"

namespace orv {

// Whether an e-mail concerns a quote or a sales order.
enum class TOrvAdmMovimento : std::uint8_t { mvOrcamento, mvPedido };

struct TOrvAdmTelefone {
  std::string DDD;
  std::string Numero;
};

struct TOrvAdmEndereco {
  std::string Tipo, Logradouro, Numero, Complemento, Bairro, Cidade, UF, CEP;
};

struct TOrvAdmClienteNovo {
  std::string TipoPessoa;  // "F" a natural person, anything else a company
  std::string CpfCnpj;
  std::string IERG;
  std::string IMTit;
  std::string Fantasia;
  std::string RazaoSocial;
  TOrvAdmTelefone Telefone, Fax, Celular;
  TOrvAdmEndereco Endereco;
  std::string Email, Contato, Observacoes, Situacao;
  double LimiteTotal = 0;
  double LimiteUtilizado = 0;
  TDateTime DataNascimento = 0;
};

// The quantity ordered in each of the 30 positions of the size grid.
struct TOrvAdmPedidosVendaItensTamanhos {
  std::array<double, 30> gd{};  // gd[0] is gd01
};

struct TOrvAdmPedidosVendaItens {
  std::string CodigoProduto, DescricaoProduto, UnidadeProduto;
  double ValorUnitario = 0, Quantidade = 0, ValorTotal = 0, PercentualDescontoItem = 0, ValorDescontoItem = 0,
         ValorTotalLiquido = 0;
  TOrvAdmPedidosVendaItensTamanhos QuantidadeTamanhos;
  // The lines of the order as its source numbered them (number, unit price)
  // that this item holds, for a refusal to name; none: the item is its own
  // line, numbered by its place.
  std::vector<std::pair<std::int32_t, double>> Linhas;
};

struct TGeoCoordenada {
  std::string Id;
  TDateTime DataHora = 0;
  Extended Latitude = 0, Longitude = 0;
  std::int16_t TypeGeo = 0;
  std::string Observation, Provider;
  bool WithGps = false, GpsEnabled = false, NetworkEnabled = false;
};

struct TOrvAdmPedidoVenda {
  std::string Id;  // the order's identifier where it came from
  std::int32_t TabelaPreco = 0;
  Extended DiasEntrega = 0;
  TDateTime DataEmissao = 0;
  std::int32_t CodigoFilial = 0;
  std::int32_t CodigoCliente = 0;
  std::string NomeCliente;
  std::int32_t CodigoVendedor = 0;
  std::string NomeVendedor;
  TOrvAdmClienteNovo ClienteNovo;
  std::vector<TOrvAdmPedidosVendaItens> Produtos;
  double TotalProdutos = 0, PercentualDesconto = 0, ValorDesconto = 0, ValorDescontoProdutos = 0, TotalPedido = 0;
  double ValorDespesas = 0;  // charged besides the products and the freight (a store's tax): DESPESA
  std::int32_t CodigoCondPgto = 0;
  std::string CodigoTipoCobranca;
  std::string AlteracaDadosClientes;
  std::string Observacoes;
  double TotalFrete = 0;
  std::vector<TGeoCoordenada> GPS;
};

struct TUsuario {
  std::string Login;
  std::string AgentId;
};

struct TOrvanePV {
  TUsuario Usuario;
  TOrvAdmPedidoVenda PedidoVenda;
};

inline void SetDefaultClienteNovo(TOrvAdmClienteNovo& value) { value = {}; }
inline void SetDefaultItensTamanhos(TOrvAdmPedidosVendaItensTamanhos& value) { value = {}; }

}  // namespace orv
