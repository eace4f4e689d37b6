/*
 * Pins enumeration ordinals at compile time and checks the sets built on those enumerations. A set
 * is turned into a comma-separated list of ordinals, ascending whatever order the members came in,
 * with a repeated member listed once. An empty set gives an empty string.
 */
#include "orvane_adm_types.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// The ordinals are the codes of the database views.
static_assert(static_cast<int>(TOrvAdmSituacaoPedido::spEmProducao) == 4);
static_assert(static_cast<int>(TOrvAdmPeriodoPedido::ppConcluido) == 1);
static_assert(static_cast<int>(TOrvAdmStatusReserva::psrSemReserva) == 2);
static_assert(static_cast<int>(TOrvAdmStatusExpedicao::pseAutorizado) == 3);
static_assert(static_cast<int>(TOrvAdmProdutoAtivo::prInativo) == 2);
static_assert(static_cast<int>(TOrvAdmRankingItemsOrdem::rioVendaTotal) == 1);

TEST(OrvaneAdmTypesTest, SetsBecomeAscendingOrdinalLists) {
  using R = TOrvAdmStatusReserva;
  using E = TOrvAdmStatusExpedicao;
  EXPECT_EQ(StatusReservasToList({}), "");
  EXPECT_EQ(StatusReservasToList({R::psrReservado}), "1");
  // Given as 2, 0, 2 and listed as 0,2.
  EXPECT_EQ(StatusReservasToList({R::psrSemReserva, R::psrPendente, R::psrSemReserva}), "0,2");
  EXPECT_EQ(StatusReservasToList({R::psrPendente, R::psrReservado, R::psrSemReserva}), "0,1,2");
  EXPECT_EQ(StatusExpedicoesToList({}), "");
  EXPECT_EQ(StatusExpedicoesToList({E::pseAutorizado}), "3");
  EXPECT_EQ(StatusExpedicoesToList({E::pseAutorizado, E::psePendente, E::pseConcluido, E::pseEmAndamento}), "0,1,2,3");
}

TEST(OrvaneAdmTypesTest, OrdinalsPastTheLastMemberAreHeldButNotListed) {
  TOrvAdmStatusReservas statuses;
  // Ordinal 7 fits in the set although the enumeration has no such member. The list skips it, so
  // an empty list does not prove that the set is empty.
  statuses.Include(static_cast<TOrvAdmStatusReserva>(7));
  EXPECT_FALSE(statuses.Empty());
  EXPECT_TRUE(statuses.Contains(static_cast<TOrvAdmStatusReserva>(7)));
  EXPECT_EQ(StatusReservasToList(statuses), "");
  statuses.Include(TOrvAdmStatusReserva::psrReservado);
  EXPECT_EQ(StatusReservasToList(statuses), "1");

  statuses.Include(static_cast<TOrvAdmStatusReserva>(8));  // beyond what a set holds
  EXPECT_FALSE(statuses.Contains(static_cast<TOrvAdmStatusReserva>(8)));
  EXPECT_TRUE(TOrvAdmStatusReservas{}.Empty());

  // Members also come back by ordinal, not in the order given here.
  TOrvAdmSituacaoPedidos situations{TOrvAdmSituacaoPedido::spCancelados, TOrvAdmSituacaoPedido::spPendentes};
  EXPECT_EQ(situations.Members(), (std::vector<TOrvAdmSituacaoPedido>{TOrvAdmSituacaoPedido::spPendentes,
                                                                      TOrvAdmSituacaoPedido::spCancelados}));
}

}  // namespace
}  // namespace orv
