#include "layers/Layer.h"

namespace qv {

void TLayer::Draw(QImage&, bool, int64_t) {}

void TLayer::AddKey() {}

void TLayer::FreeLayer() { delete this; }

}  // namespace qv
