#pragma once
// The order enumerations the apps and the database views share. Their
// ordinals are the codes the views use; a set of them travels as a JSON array
// of ordinals and reaches SQL as a list of them ("0,2").
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orv {

// A set of members of an enumeration, held in one byte: ordinals 0 to 7. It
// may hold ordinals past the enumeration's last member (Last), as an app's
// filter may send them; Members, and so the SQL lists, name only the real
// members.
template <class E, E Last>
class TOrvSet {
 public:
  static_assert(static_cast<int>(Last) < 8, "a set holds ordinals 0 to 7");

  constexpr TOrvSet() = default;
  constexpr TOrvSet(std::initializer_list<E> members) {
    for (E e : members) Include(e);
  }

  // Ordinals outside 0..7 are not held.
  constexpr void Include(E e) {
    const int ordinal = static_cast<int>(e);
    if (ordinal >= 0 && ordinal < 8) bits_ = static_cast<std::uint8_t>(bits_ | (1u << ordinal));
  }
  constexpr bool Contains(E e) const {
    const int ordinal = static_cast<int>(e);
    return ordinal >= 0 && ordinal < 8 && (bits_ >> ordinal) & 1u;
  }
  constexpr bool Empty() const { return bits_ == 0; }

  // The members held, from the lowest ordinal up to Last.
  std::vector<E> Members() const {
    std::vector<E> out;
    for (int i = 0; i <= static_cast<int>(Last); ++i)
      if ((bits_ >> i) & 1u) out.push_back(static_cast<E>(i));
    return out;
  }

  constexpr bool operator==(const TOrvSet&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// Order situation.
enum class TOrvAdmSituacaoPedido : std::uint8_t { spPendentes, spConcludos, spFaturados, spCancelados, spEmProducao };
using TOrvAdmSituacaoPedidos = TOrvSet<TOrvAdmSituacaoPedido, TOrvAdmSituacaoPedido::spEmProducao>;

// Which date a period filters: the emission or the closing.
enum class TOrvAdmPeriodoPedido : std::uint8_t { ppEmissao, ppConcluido };

// Stock reservation of an order.
enum class TOrvAdmStatusReserva : std::uint8_t { psrPendente, psrReservado, psrSemReserva };
using TOrvAdmStatusReservas = TOrvSet<TOrvAdmStatusReserva, TOrvAdmStatusReserva::psrSemReserva>;

// Shipping status of an order.
enum class TOrvAdmStatusExpedicao : std::uint8_t { psePendente, pseEmAndamento, pseConcluido, pseAutorizado };
using TOrvAdmStatusExpedicoes = TOrvSet<TOrvAdmStatusExpedicao, TOrvAdmStatusExpedicao::pseAutorizado>;

// Product activity filter.
enum class TOrvAdmProdutoAtivo : std::uint8_t { prTodos, prAtivo, prInativo };

// Order of a product ranking: by quantity or by sales total.
enum class TOrvAdmRankingItemsOrdem : std::uint8_t { rioQuantidade, rioVendaTotal };

// The ordinals of the set's members, ascending, joined by "," ("0,2"); empty
// for an empty set.
std::string StatusReservasToList(TOrvAdmStatusReservas statuses);
std::string StatusExpedicoesToList(TOrvAdmStatusExpedicoes statuses);

}  // namespace orv
