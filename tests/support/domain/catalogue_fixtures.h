#pragma once
// The database objects the catalogue reads: the generated product, grid,
// collection, price, stock, serial, detail, user and setting tables; the
// columns of PRODUTO, PRODUTO_ECOMMERCE, PRODUTOS_IMAGENS and PRODUTO_AVISOS
// their table classes do not carry; the tables no table class covers
// (delivery types, the apps' product flags, thumbnails, collections per
// branch, the integration's colour, sync and queue lists); and stand-ins for
// the ERP's own objects:
// - P_GRADE_TAMANHOS_PRODUTOS(product): one row per bar code of the product at
//   a grid position 1 to 30 (generated code: product "-" size label);
// - P_GRADE_TAMANHOS(grid): the non-blank labels of the grid's positions, of
//   every grid for -1;
// - P_SALDO_ESTOQUE_INTEGRACAO(branch, date, flag): PROD_EST rows of the branch
//   whose product was exported on or after the date (a null date: none);
// - VWS_PRODUTOS_API over FX_PRODUTOS_API, VWS_GRUPOS over FX_GRUPOS (one row
//   per variant, per group: the views' columns);
// - VWS_ORVREP_DETALHES_PRODMEDIDAS: the measures with their detail's name;
// - P_PRODUTO_POSGRADE_SKU of the shared fixture tables.
#include <string>

#include "fixture_tables.h"

namespace orv::test {

std::string CatalogueFixtureScript();
// The same after `madeBefore`, a script of another fixture: the generated
// tables it makes already are left out.
std::string CatalogueFixtureScript(const std::string& madeBefore);
// The objects made by hand alone (no generated table), for a database that has
// the generated tables from elsewhere.
std::string CatalogueStandInsScript();
// The same as pieces (the thumbnails table PRODUTO_MINIATURA is the shared one).
ddl::Pieces CatalogueStandIns();

// A small catalogue over those objects (the tests' reference data; the
// comment at its top says what each row is for).
std::string CatalogueSampleRows();

}  // namespace orv::test
