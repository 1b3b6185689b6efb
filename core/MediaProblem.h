// Why a file cannot be used as a video, in the user's words: "permission denied", "file is
// empty", "no video stream", "damaged or incomplete".
#pragma once

#include "engine/EngineApi.h"

#include <QString>

namespace qv {

// Looks at the file itself (read with a limit: some files report size 0 but have content) and
// at what the engine finds in it.
QString MediaProblem(const QString& path, IEngine& engine);

}  // namespace qv
