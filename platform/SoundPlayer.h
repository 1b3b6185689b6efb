// Plays a WAV file without waiting for it to end.
#pragma once

#include <QString>
#include <vector>

namespace qv {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts playing and returns at once; a sound still playing is cut off. False when the
    // file cannot be read or no audio device opens.
    virtual bool playAsync(const QString& wavFile) = 0;
};

// Through SDL2's audio queue; the device stays open until the next sound or the end.
class SdlSoundPlayer : public SoundPlayer {
public:
    SdlSoundPlayer() = default;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;
    ~SdlSoundPlayer() override;
    bool playAsync(const QString& wavFile) override;

private:
    void closeDevice();
    bool audioStarted_ = false;
    unsigned device_ = 0;
};

class FakeSoundPlayer : public SoundPlayer {
public:
    bool playAsync(const QString& wavFile) override { played.push_back(wavFile); return true; }
    std::vector<QString> played;
};

}  // namespace qv
