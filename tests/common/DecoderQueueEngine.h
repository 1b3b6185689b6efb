// An engine that hands out the decoders a test queued, in order (nullptr once the queue is
// empty); everything else is absent.
#pragma once

#include "engine/EngineApi.h"

#include <deque>
#include <memory>

namespace qv::test {

// Libraries always count as loaded, with no version text. Only CreateDecoder hands out objects;
// every other factory returns nullptr.
class DecoderQueueEngine : public IEngine {
public:
    bool LoadLibraries(const std::string&) override { return true; }
    bool LibrariesLoaded() const override { return true; }
    std::string LibraryVersions() const override { return {}; }
    // Moves the front decoder out, so the caller owns it and the next call gets the following one;
    // returns nullptr once the queue is empty.
    std::unique_ptr<TFFDecoder> CreateDecoder() override
    {
        if (decoders.empty()) return nullptr;
        auto d = std::move(decoders.front());
        decoders.pop_front();
        return d;
    }
    std::unique_ptr<TFFEncoder> CreateEncoder(TEncoderEvents) override { return nullptr; }
    std::unique_ptr<TFFPlayer> CreatePlayer(TPlayerEvents) override { return nullptr; }
    std::unique_ptr<TWaveInputAdapter> CreateWaveInputAdapter(TWaveReadEvent) override { return nullptr; }
    TFFLogger& Logger() override { return logger; }
    std::string GuessDefaultEncoder(const std::string&, const std::string&) override { return {}; }
    std::string AacEncoderName() override { return {}; }

    // Tests push decoders here before the code under test asks for them.
    std::deque<std::unique_ptr<TFFDecoder>> decoders;

private:
    // SetDispatcher ignores the dispatcher it is given.
    class QuietLogger : public TFFLogger {
    public:
        void SetDispatcher(Dispatcher) override {}
    } logger;
};

}  // namespace qv::test
