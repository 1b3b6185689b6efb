/*
 * Base defaults: Draw and AddKey do nothing, and rowReach reports every row.
 */
#include "layers/Layer.h"

namespace qv {

void TLayer::Draw(QImage&, bool, int64_t) {}

RowReach TLayer::rowReach(int64_t, int, int) { return RowReach::everyRow(); }

void TLayer::AddKey() {}

void TLayer::FreeLayer() { delete this; }

}  // namespace qv
