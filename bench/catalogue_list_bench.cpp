// The catalogue list of the REST API: 1,000 products with a grid of three
// sizes, two prices and grid values, read page by page (10 items a call, as
// the apps page) and built into item models and JSON, against the same
// statements run on the same connection with every column fetched and
// nothing built (the count, the page, and per item its prices, grid values,
// sizes and image count). Embedded database. The goal: building the JSON adds
// at most 50% to the bare fetch. Compare medians of interleaved runs:
//   catalogue_list_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue_fixtures.h"
#include "dao_adm_items.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "json_text.h"
#include "qry_item_lookups.h"
#include "qry_items.h"

namespace {

using namespace orv;

constexpr int kProducts = 1000;
constexpr int kPage = 10;

const char* const kRows = R"(
insert into COLECOES (CODIGO, DESCRICAO, DATA_INICIO, DATA_TERMINO, ORVREP, ATIVO)
  values (1, 'VERAO', '01.10.2024', '31.03.2025', 1, 'S');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'ATACADO');
insert into UNIDADES_MEDIDAS (CODIGO_UNI_MED, DESCRICAO_UNI_MED) values ('UN', 'UNIDADE');
insert into GRUPO (CODIGO, DESCRICAO, GRUPO) values (5, 'CAMISAS', 50);
insert into GRADE (CODIGO, DESCRICAO, TAMANHO, GRADE01, GRADE02, GRADE03) values (10, 'CAMISAS', 3, 'P', 'M', 'G');
insert into GRADE_TABELA (GRADE, TABELA, POSICAO, VALOR_UNITARIO) values (10, 1, 'GD01', 10);
insert into GRADE_TABELA (GRADE, TABELA, POSICAO, VALOR_UNITARIO) values (10, 1, 'GD03', 12.5);
set term ^ ;
execute block as
  declare i integer = 0;
  declare code varchar(20);
begin
  while (i < 1000) do
  begin
    code = 'P' || lpad(cast(i as varchar(6)), 5, '0');
    insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, UNIDADE, CADASTRO,
                         MARCA, SITTRIB)
      values (:code, 'CAMISA POLO ' || :i, 'PA', 'S', 1, 5, 10, 'S', 'UN', '01.01.2024', 'ORVANE', '000');
    insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('789' || :i || '1', :code, 10, 1, 'P');
    insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('789' || :i || '2', :code, 10, 2, 'M');
    insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('789' || :i || '3', :code, 10, 3, 'G');
    insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values (:code || '-1', :code, 1, 99.9);
    insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values (:code || '-2', :code, 2, 79.9);
    i = i + 1;
  end
end^
set term ; ^
)";

test::DomainTestEnv& World() {
  static test::DomainTestEnv env(test::CatalogueFixtureScript() + kRows, false);
  return env;
}

// Opens the query and reads every column of every row.
template <class Q>
void FetchAll(Q& q, int columns) {
  q.Open();
  q.Next([&] {
    for (int i = 0; i < columns; ++i) benchmark::DoNotOptimize(q.Fields(i).AsString());
  });
}

void BM_ListAsJson(benchmark::State& state) {
  World();
  for (auto _ : state) {
    TOrvDAOAdmItems dao;
    std::size_t bytes = 0;
    for (int skip = 0; skip < kProducts; skip += kPage) {
      TOrvFilterCatalogs filter;
      filter.RecsSkip = skip;
      bytes += json::Write(dao.List(filter)).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_SameStatementsBare(benchmark::State& state) {
  World();
  for (auto _ : state) {
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    for (int skip = 0; skip < kProducts; skip += kPage) {
      auto count = TOrvDBQueryBase::Create<TOrvQryItemsCount>(*conn);
      FetchAll(*count, 1);
      auto page = TOrvDBQueryBase::Create<TOrvQryItems>(*conn);
      page->CursorKindRecsMax();
      page->SetRecsMax(kPage);
      page->SetRecsSkip(skip);
      page->IsPhoto = false;
      page->ProdutoSituacao = TOrvAdmProdutoAtivo::prTodos;
      auto prices = TOrvDBQueryBase::Create<TOrvQryItemsPrices>(*conn);
      auto additions = TOrvDBQueryBase::Create<TOrvQryGridTableAddition>(*conn);
      auto sizes = TOrvDBQueryBase::Create<TOrvQryItemAttributesValues>(*conn);
      auto images = TOrvDBQueryBase::Create<TOrvQryItemWithImages>(*conn);
      images->IsPhoto = false;
      page->Open();
      page->Next([&] {
        for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(page->Fields(i).AsString());
        const std::string code = page->GetCODIGO_PRODUTO();
        prices->SetPRODUTO(code);
        FetchAll(*prices, 3);
        additions->SetCODIGO_GRADE(page->GetCODIGO_GRADE());
        FetchAll(*additions, 4);
        sizes->SetCODIGO_PRODUTO(code);
        FetchAll(*sizes, 6);
        images->SetCODIGO_PRODUTO(code);
        FetchAll(*images, 3);
      });
    }
  }
}

BENCHMARK(BM_ListAsJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameStatementsBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
