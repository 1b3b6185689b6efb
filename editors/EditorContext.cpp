/*
 * Changes the shared zoom, signalling only when the mode actually flips.
 */
#include "editors/EditorContext.h"

namespace qv {

void EditorZoom::setMinutesMode(bool on)
{
    if (on == minutesMode_) return;
    minutesMode_ = on;
    emit changed(on);
}

}  // namespace qv
