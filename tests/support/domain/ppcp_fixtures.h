#pragma once
// A production floor for the programme lists and the recording, on top of the
// login fixture (its users, rights and branches).
//
// Programmes (VWS_PPCP_PROGRAMACAO): 100 on 10/03/2026, pending (status 1),
// classification 1 CORTE, process 5, with every column filled and null
// modification and status dates; 101 on 10/03/2026, status 2, classification
// 2 COSTURA, process 6; 102 on 11/03/2026, pending, classification 2.
// Occurrence kinds: 1 PRODUCAO (the default), 2 FALTA DE ENERGIA, 3 AJUSTE
// MAQUINA (inactive), 4 BANHEIRO.
// Operators of 100: 10 JOAO (COSTUREIRO), 11 ANA (CORTADORA); 12 ZECA is in
// none. Periods of 100: 1 PRIMEIRO 07:00-08:00, 2 SEGUNDO 08:00-09:00, 3
// TERCEIRO 09:00-10:00.
// Items of 100: 1000 CAMISA lot 7 cut order 70, planned 10 (production
// control 500); 1001 CAMISA lot 8 cut order 80, planned 5 (production control
// 501 and 502); 1002 CALCA without a lot, planned 4; 1003 BONE lot 9 cut order
// 90, planned 0. Products CAMISA (PC), CALCA (UN), BONE (UN).
// Standard times of CAMISA in process 5: operation 1 CORTE 7.5 + 5, 2 COSTURA
// 0, 3 REVISAO null; in process 6: COSTURA 3.
// Production control of CALCA lot 12: 600 open with cut order 1200, 601
// completed with cut order 1300.
// Rights: 15 has 920005 and 920052 (enabled, insert); 18 has 920005 and
// 920051 (enabled, insert). 15's 920051 row reads "SIM", which grants nothing.
#include <string>

namespace orv::test {

// The login fixture's tables, AUDITORIA, the generated PRODUTO, OPERADOR,
// PCP_MA and PCP_MA_ORDEM_CORTE, and the production tables.
std::string PpcpFixtureScript();
// The login fixture's rows and the rows above.
std::string PpcpFixtureRows();

}  // namespace orv::test
