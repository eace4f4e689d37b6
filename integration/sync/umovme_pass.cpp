/*
 * Drives one exchange object over the environment rows, loading it from each row and the
 * configuration before Execute. The set-aside histories and the error log belong to the pass
 * object and so carry over from tick to tick.
 */
#include "umovme_pass.h"

#include <stdexcept>

#include "cmm_funcoes.h"
#include "umovme_lists.h"

namespace orv {

TDtmSincronizaDadosUMovMe::TDtmSincronizaDadosUMovMe(TUMovMePassOptions options) : FOptions(std::move(options)) {
  // TmrSincrUMovMeTimer dereferences Intake without a test, so a null one is refused here.
  if (!FOptions.Intake) throw std::invalid_argument("uMov.me: no quote intake");
  // one error log for the run's passes
  if (!FOptions.Http.ErrorLog) FOptions.Http.ErrorLog = std::make_shared<TuMovMeErrorLog>();
}

void TDtmSincronizaDadosUMovMe::TmrSincrUMovMeTimer() {
  // At exactly 23:59:00 the pass still runs; any later time returns.
  if (TimeOf(Now()) > EncodeTime(23, 59, 0)) return;
  TuMovMeDataSet rows;
  {
    // The inner block ends this reader before the exchange starts; only the rows are kept.
    TuMovMeDbaListaAmbientes environments;
    rows = environments.GetListCds();
  }
  if (!rows.empty()) {
    const auto stop = FOptions.Http.Cancel;
    TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo exchange(*FOptions.Intake);
    exchange.SetHttpOptions(FOptions.Http);
    exchange.SetSetAside(&FSetAside);
    for (const auto& row : rows) {
      // A stop between environments also skips the update date below, which is set only after the
      // whole loop.
      if (stop && stop()) return;
      const TCfgArqIni cfg = FOptions.Cfg ? FOptions.Cfg() : GetCfg();
      exchange.SetServer(row.Str("URL_SERVER"));
      exchange.SetToken(row.Str("TOKEN"));
      exchange.SetCodigoVendedor(static_cast<std::int32_t>(row.Int("CODIGO_VENDEDOR")));
      exchange.SetAgentId(row.Str("UMOVME_ID"));
      exchange.SetSalvarOrcamento(true);
      exchange.SetCodigoAmbiente(static_cast<std::int32_t>(row.Int("UMOVME_AMBIENTES")));
      exchange.SetCodigoUsuario(static_cast<std::int32_t>(row.Int("USUARIO")));
      exchange.SetUsuarioTabelas(row.Str("LISTA_TABELAS"));
      exchange.SetPercDescMaximo(row.Float("PERC_DESC_MAXIMO"));
      exchange.SetImportAll(cfg.uMovMe.ImportarTodos);
      exchange.SetEnviarEmailPedido(cfg.Email.PedidoVenda);
      exchange.SetAtualizarContasReceber(cfg.uMovMe.ContasReceber);
      exchange.SetAtualizaUsuarios({true, true});
      exchange.SetAtualizaProdutos({false});
      exchange.SetFilter("?executionExportStatus=false");
      exchange.Execute();
    }
    TuMovMeDbaListaAmbientes environments;
    environments.SetDataUpdateAmbiente();
  }
  TOrvLibCmmFuncoes::TrimAppMemorySize();
}

}  // namespace orv
