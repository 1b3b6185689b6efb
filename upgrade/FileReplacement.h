// Puts downloaded files in place of the installed ones, all or none: first every download is
// copied to a temporary file beside its target with the target's mode, then the temporaries are
// renamed over the targets. When any step fails, what was done is undone and the install is
// left as it was.
#pragma once

#include "upgrade/UpdateList.h"

#include <QString>
#include <vector>

namespace qv {

// True when every target now holds its download. error, when given, says what failed.
bool replaceAll(const std::vector<Replacement>& replacements, QString* error = nullptr);

}  // namespace qv
