// The wave input adapter: an input whose samples come from a callback. The encoder finds it by
// the identity written as the input's file name.
#include "engine/EngineInternal.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace qv::engine {
namespace {

// One adapter's entry: its read event and how many reads are running, so that the adapter's
// destruction can wait for them.
struct Entry {
    TWaveReadEvent onRead;
    int reading = 0;
};

std::mutex registryMutex;
std::condition_variable readEnded;
std::map<int64_t, Entry>& registry()
{
    static std::map<int64_t, Entry> adapters;
    return adapters;
}
int64_t nextIdentity = 1000;

class WaveInputAdapter final : public TWaveInputAdapter {
public:
    explicit WaveInputAdapter(TWaveReadEvent onRead)
    {
        std::lock_guard lock(registryMutex);
        identity_ = nextIdentity++;
        registry()[identity_].onRead = std::move(onRead);
    }
    ~WaveInputAdapter() override
    {
        std::unique_lock lock(registryMutex);
        readEnded.wait(lock, [this] { return registry()[identity_].reading == 0; });
        registry().erase(identity_);
    }
    int64_t Identity() const override { return identity_; }

private:
    int64_t identity_ = 0;
};

}  // namespace

bool waveAdapterExists(int64_t identity)
{
    std::lock_guard lock(registryMutex);
    return registry().count(identity) > 0;
}

int readWaveAdapter(int64_t identity, uint8_t* buffer, const TWaveReadInfo& info)
{
    const TWaveReadEvent* onRead = nullptr;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(identity);
        if (it == registry().end() || !it->second.onRead) return AVERROR_EOF;
        ++it->second.reading;
        onRead = &it->second.onRead;  // map nodes stay put; the entry waits for this read
    }
    const int written = (*onRead)(buffer, info);
    {
        std::lock_guard lock(registryMutex);
        --registry()[identity].reading;
    }
    readEnded.notify_all();
    return written;
}

std::unique_ptr<TWaveInputAdapter> createWaveAdapter(TWaveReadEvent onRead)
{
    return std::make_unique<WaveInputAdapter>(std::move(onRead));
}

}  // namespace qv::engine
