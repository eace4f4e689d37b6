#pragma once
// The catalogue's filter as a catalogue request carries it, and which products
// a catalogue query takes by their active flag.
#include <cstdint>

#include "domain_model.h"

namespace orv {

// prInativo adds no condition: it selects like prTodos.
enum class TOrvAdmProdutoAtivo { prTodos = 0, prAtivo = 1, prInativo = 2 };

class TOrvFilterCatalogs : public TOrvBaseObjectFilter {
 public:
  JsonDateTime DateUpdate;             // only products changed since then (0: all)
  bool StandardImage = false;          // every listed item reported as having images
  bool ListApps = false;               // carried for the category list
  std::int32_t CollectionStoreID = 0;  // only collections enabled for this branch (0: any)
  bool IsImage = false;                // read the photos and thumbnails

  // RecsSkip -1, no date, no branch, no images; ListApps keeps its value.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvFilterCatalogs, TOrvBaseObjectFilter, DateUpdate, StandardImage, ListApps, CollectionStoreID,
                   IsImage)
};

}  // namespace orv
