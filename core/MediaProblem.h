// Why a file cannot be used as a video, in the user's words: "permission denied", "file is
// empty", "no video stream", "damaged or incomplete".
#pragma once

#include "engine/EngineApi.h"

#include <QString>

namespace qv {

// Looks at the file itself (read with a limit: some files report size 0 but have content) and
// at what the engine finds in it.
QString MediaProblem(const QString& path, IEngine& engine);

// The pieces, for a prober that failed at one step: the file's own problem or, when the file
// reads, that its content is not a video the engine can open.
QString OpenProblem(const QString& path);
// The decoder has the file open but gives no picture.
QString DecodeProblem(TFFDecoder& decoder);
// A length the list does not take.
QString LengthProblem();
// The prober gave no answer in time.
QString TimeoutProblem(int timeoutMs);
// A name whose extension is none of the video types the list takes.
QString FileTypeProblem();

}  // namespace qv
