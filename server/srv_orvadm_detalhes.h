#pragma once
// Reads of the product details the JSON interface publishes: the detail kinds
// and their items, the detail texts of a product, the measures of a product
// per size, and the characteristics of a product. Each read builds its filter,
// reads the rows whole in a read-only transaction of its own and resets its
// filter fields afterwards. A date argument counts when it is above 0 (rows
// updated from that moment until now). Product codes are kept upper-cased and
// trimmed and always written as quoted literals.
#include <cstdint>
#include <string>

#include "remote_value.h"
#include "srv_orvrep_base.h"

namespace orv {

class TOrvSrvDbaOrvAdmDetalhes : public TOrvSrvDbaOrvRepBase {
 public:
  // Every detail, or the one numbered ADetalhe when it is above 0.
  remote::TableStream GetDetalhes(std::int32_t ADetalhe);
  remote::TableStream GetDetalhesItens(std::int32_t ADetalhe);
};

class TOrvSrvDbaOrvAdmDetalhesProdutos : public TOrvSrvDbaOrvRepBase {
 public:
  void Default() override;
  void SetCodigoProduto(const std::string& Value);
  void SetCodigoDetalhe(std::int32_t Value) { FCodigoDetalhe = Value; }
  remote::TableStream GetDetalhesProdutos(TDateTime ADataUpdate);

 private:
  std::string FCodigoProduto;
  std::int32_t FCodigoDetalhe = 0;
};

class TOrvSrvDbaOrvAdmDetalhesProdutosMedidas : public TOrvSrvDbaOrvRepBase {
 public:
  void Default() override;
  void SetCodigoProduto(const std::string& Value);
  void SetCodigoDetalhe(std::int32_t Value) { FCodigoDetalhe = Value; }
  void SetTamanho(std::int32_t Value) { FTamanho = Value; }
  remote::TableStream GetDetalhesMedidas(TDateTime ADataUpdate);
  // Every item of a detail of type 1 with its measures for the product at
  // that size position, when it has some.
  remote::TableStream GetDetalhesItem(const std::string& ACodigoProduto, std::int32_t APosicaoTamanho,
                                std::int32_t ACodigoDetalhe);
  // The details that hold measures for the product.
  remote::TableStream GetDetalhesProduto(const std::string& ACodigoProduto);

 private:
  std::string FCodigoProduto;
  std::int32_t FCodigoDetalhe = -1;
  std::int32_t FTamanho = -1;
};

class TOrvSrvDbaOrvAdmProdutosDetalhes : public TOrvSrvDbaOrvRepBase {
 public:
  void Default() override;
  void SetCodigoProduto(const std::string& Value);
  remote::TableStream GetDetalhes(TDateTime ADataUpdate);

 private:
  std::string FCodigoProduto;
};

}  // namespace orv
