// The records' colour values (0x00BBGGRR, negative = system colour code with the palette
// index in the low byte) as a QColor with an explicit alpha.
#pragma once

#include <QColor>
#include <cstdint>

namespace qv {

QColor layerColor(int32_t value, int alpha);

}  // namespace qv
