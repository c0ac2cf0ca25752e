/*
 * Picks where a player's decoded sound goes: first what a live ListeningOutputs makes, then an
 * SDL2 device opened through the window host's library, and otherwise a sink that throws the sound
 * away. The maker slot is a single function-local static. ListeningOutputs fills and empties it,
 * and make() reads it first on every call.
 */
#include "AudioOutput.h"

#include <foundation/Log.h>

#include "PipelineState.h"
#include "ui/SdlLibrary.h"
#include "ui/WindowHost.h"

namespace media {
namespace {

// Accepts everything and discards it, so callers need no null check when no device can be had.
class DroppedAudio final : public AudioOutput {
public:
    void play(std::span<const int16_t>) override {}
    void clear() override {}
};

class SoundCard final : public AudioOutput {
public:
    SoundCard(const ui::SdlLibrary& sdl, SDL_AudioDeviceID device) : sdl_(sdl), device_(device) {
        // SDL opens a device paused. Unpausing it at once lets samples sound as soon as play()
        // queues them.
        sdl_.SDL_PauseAudioDevice(device_, 0);
    }
    ~SoundCard() override { sdl_.SDL_CloseAudioDevice(device_); }
    void play(std::span<const int16_t> samples) override {
        // size_bytes counts bytes, not samples: 2048 interleaved stereo samples queue 4096 bytes.
        sdl_.SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
    }
    void clear() override { sdl_.SDL_ClearQueuedAudio(device_); }

private:
    const ui::SdlLibrary& sdl_;
    SDL_AudioDeviceID device_;
};

std::function<std::unique_ptr<AudioOutput>()>& listeningMaker() {
    static std::function<std::unique_ptr<AudioOutput>()> maker;
    return maker;
}

}  // namespace

ListeningOutputs::ListeningOutputs(std::function<std::unique_ptr<AudioOutput>()> make) {
    listeningMaker() = std::move(make);
}

ListeningOutputs::~ListeningOutputs() { listeningMaker() = nullptr; }

std::unique_ptr<AudioOutput> AudioOutput::make() {
    if (listeningMaker()) return listeningMaker()();
    if (!ui::WindowHost::isShowing()) return std::make_unique<DroppedAudio>();
    // SDL2 is loaded already: the window host opened it.
    const ui::SdlLibrary* sdl = ui::sdlLibrary();
    if (!sdl) return std::make_unique<DroppedAudio>();
    // The subsystem stays up once started, as the window host keeps its video subsystem.
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        foundation::log::info("media: no sound output: ", sdl->SDL_GetError());
        return std::make_unique<DroppedAudio>();
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kOutputSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = 1024;
    // With no obtained spec, SDL converts to this wanted format itself, so the pipeline's samples
    // can be queued as they are. A device ID of 0 means the open failed.
    const SDL_AudioDeviceID device = sdl->SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        foundation::log::info("media: no sound output: ", sdl->SDL_GetError());
        return std::make_unique<DroppedAudio>();
    }
    return std::make_unique<SoundCard>(*sdl, device);
}

}  // namespace media
