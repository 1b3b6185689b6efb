#include "engine/EngineInternal.h"
namespace qv::engine {
std::unique_ptr<TFFEncoder> createEncoder() { return nullptr; }
}
