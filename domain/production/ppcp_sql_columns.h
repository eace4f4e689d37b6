#pragma once
// Select-list pieces the programme queries share.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::ppcp_sql {

// The columns of a shift period (PPCP_PROGR_TURNO_PERIODOS) in getter order.
inline constexpr std::array<std::string_view, 6> kPeriodColumns = {
    "PPCP_PGR_ID", "PPCP_PGR_SEQ", "PPCP_PGR_DESCRICAO", "PPCP_PGR_HORA_INICIO", "PPCP_PGR_HORA_FINAL",
    "PPCP_PGR_TEMPO_PADRAO"};

// One line per column, each after the alias and followed by "," but the last.
inline void AppendColumnLines(std::vector<std::string>& sql, std::string_view alias,
                              std::span<const std::string_view> columns) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    sql.push_back(std::string(alias) + "." + std::string(columns[i]) + (i + 1 < columns.size() ? "," : ""));
}

}  // namespace orv::ppcp_sql
