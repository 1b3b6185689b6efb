// The wave input adapter: an input whose samples come from a callback. The encoder finds it by
// the identity written as the input's file name.
#include "engine/EngineInternal.h"

#include <map>
#include <mutex>

namespace qv::engine {
namespace {

std::mutex registryMutex;
std::map<int64_t, TWaveInputAdapter*>& registry()
{
    static std::map<int64_t, TWaveInputAdapter*> adapters;
    return adapters;
}
int64_t nextIdentity = 1000;

class WaveInputAdapter final : public TWaveInputAdapter {
public:
    WaveInputAdapter()
    {
        std::lock_guard lock(registryMutex);
        identity_ = nextIdentity++;
        registry()[identity_] = this;
    }
    ~WaveInputAdapter() override
    {
        std::lock_guard lock(registryMutex);
        registry().erase(identity_);
    }
    int64_t Identity() const override { return identity_; }

private:
    int64_t identity_ = 0;
};

}  // namespace

TWaveInputAdapter* findWaveAdapter(int64_t identity)
{
    std::lock_guard lock(registryMutex);
    auto it = registry().find(identity);
    return it == registry().end() ? nullptr : it->second;
}

std::unique_ptr<TWaveInputAdapter> createWaveAdapter() { return std::make_unique<WaveInputAdapter>(); }

}  // namespace qv::engine
