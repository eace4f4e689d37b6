#include "model_finan_document.h"

namespace orv {

void TOrvModelFinanDocument::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

}  // namespace orv
