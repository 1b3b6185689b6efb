// The decoder of one input stream, set up from the stream's parameters and time base: the one
// way the prober, the transcoder and the player open their decoders.
#pragma once

#include "engine/FFObjects.h"

#include <string>

namespace qv::engine {

// threads: 0 = one per core, 1 = decoding on the caller's thread only. Null when the stream has
// no decoder or it will not open, with the reason in error ("no decoder for …", "cannot open
// the … decoder: …").
CodecContextPtr openStreamDecoder(const AVStream* stream, int threads, std::string& error);

}  // namespace qv::engine
