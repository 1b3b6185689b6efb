/*
 * Plays one sound at a time: the whole WAV is loaded into memory, a device is opened in the file's
 * own format, and the samples are queued to it. SDL audio starts on the first call and stops in
 * the destructor only if a call started it.
 */
#include "platform/SoundPlayer.h"

#include <QFile>
#include <QLoggingCategory>
#include <SDL2/SDL.h>

namespace qv {
namespace {
Q_LOGGING_CATEGORY(lcSound, "qv.sound")
}

SdlSoundPlayer::~SdlSoundPlayer()
{
    closeDevice();
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundPlayer::closeDevice()
{
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlSoundPlayer::playAsync(const QString& wavFile)
{
    if (!audioStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            qCWarning(lcSound) << "no audio:" << SDL_GetError();
            return false;
        }
        audioStarted_ = true;
    }
    // Closing the previous device first is what cuts off a sound still playing.
    closeDevice();
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(QFile::encodeName(wavFile).constData(), &spec, &samples, &length)) {
        qCWarning(lcSound) << wavFile << SDL_GetError();
        return false;
    }
    spec.callback = nullptr;  // queued, not pulled
    device_ = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    const bool ok = device_ != 0 && SDL_QueueAudio(device_, samples, length) == 0;
    // SDL_QueueAudio keeps its own copy, so the samples are freed here whether or not queueing
    // worked.
    SDL_FreeWAV(samples);
    if (!ok) {
        qCWarning(lcSound) << "cannot play" << wavFile << SDL_GetError();
        closeDevice();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

}  // namespace qv
