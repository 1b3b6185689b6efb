// The module's engine object: library start-up and the factory of the engine components.
#include "engine/EngineApi.h"
#include "engine/EngineInternal.h"
#include "engine/OutputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL2/SDL.h>

#include <mutex>
#include <sstream>

namespace qv {
namespace {

// Unpacks a version packed as major << 16 | minor << 8 | micro, for example 0x3A1364 gives "libx
// 58.19.100".
std::string versionText(const char* name, unsigned v)
{
    std::ostringstream s;
    s << name << ' ' << (v >> 16) << '.' << ((v >> 8) & 0xff) << '.' << (v & 0xff);
    return s.str();
}

class Engine final : public IEngine {
public:
    // The folder argument is ignored; libraries are located by the dynamic linker, not by this
    // call.
    bool LoadLibraries(const std::string& /*folder*/) override
    {
        // The module is linked against FFmpeg and SDL with RPATH $ORIGIN: once it is loaded,
        // the libraries are too. What remains is to initialise them once.
        std::call_once(initOnce_, [this] {
            avdevice_register_all();
            engine::installFFmpegLogHook();
            SDL_version sdl;
            SDL_GetVersion(&sdl);
            // Loading counts as successful only if both FFmpeg libraries report a non-zero version
            // and the SDL linked at run time is at least version 2.
            loaded_ = avformat_version() != 0 && avcodec_version() != 0 && sdl.major >= 2;
        });
        // Later calls skip the lambda and return the first result again, so a failed start-up is
        // never retried.
        return loaded_;
    }

    bool LibrariesLoaded() const override { return loaded_; }

    std::string LibraryVersions() const override
    {
        SDL_version sdl;
        // SDL_GetVersion reports the SDL linked at run time, not the headers compiled against.
        SDL_GetVersion(&sdl);
        std::ostringstream s;
        s << versionText("libavutil", avutil_version()) << '\n'
          << versionText("libavcodec", avcodec_version()) << '\n'
          << versionText("libavformat", avformat_version()) << '\n'
          << versionText("libavfilter", avfilter_version()) << '\n'
          << versionText("libswscale", swscale_version()) << '\n'
          << versionText("libswresample", swresample_version()) << '\n'
          << "SDL " << int(sdl.major) << '.' << int(sdl.minor) << '.' << int(sdl.patch) << '\n';
        return s.str();
    }

    // Each factory call hands the caller a newly owned component; the engine keeps no record of
    // it.
    std::unique_ptr<TFFDecoder> CreateDecoder() override { return engine::createDecoder(); }
    std::unique_ptr<TFFEncoder> CreateEncoder(TEncoderEvents events) override
    {
        return engine::createEncoder(std::move(events));
    }
    std::unique_ptr<TWaveInputAdapter> CreateWaveInputAdapter(TWaveReadEvent onRead) override
    {
        return engine::createWaveAdapter(std::move(onRead));
    }
    std::unique_ptr<TFFPlayer> CreatePlayer(TPlayerEvents events) override
    {
        return engine::createPlayer(std::move(events));
    }
    TFFLogger& Logger() override { return engine::loggerInstance(); }
    std::string GuessDefaultEncoder(const std::string& fileName, const std::string& mediaType) override
    {
        return engine::guessDefaultEncoder(fileName, mediaType);
    }
    std::string AacEncoderName() override { return engine::aacEncoderName(); }
    int RemoveStaleTemporaries(const std::string& folder) override
    {
        return engine::removeStaleTemporaries(folder);
    }

private:
    // Makes start-up run exactly once even when several threads call LoadLibraries together.
    std::once_flag initOnce_;
    bool loaded_ = false;
};

}  // namespace
}  // namespace qv

// Exported with default visibility so the program can look up this C name in the loaded module;
// the function-local static is built on the first call and every call returns the same engine.
extern "C" __attribute__((visibility("default"))) qv::IEngine* qvengine_instance()
{
    static qv::Engine engine;
    return &engine;
}
