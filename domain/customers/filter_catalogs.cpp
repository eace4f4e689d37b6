/*
 * Resets a catalogue filter for reuse; ListApps alone outlives the wipe.
 */
#include "filter_catalogs.h"

namespace orv {

void TOrvFilterCatalogs::Clear() {
  TOrvBaseObjectFilter::Clear();
  ClearOwnFieldsExcept(ListApps);
}

}  // namespace orv
