#include "AudioOutput.h"

#include <SDL.h>

#include <foundation/Log.h>

#include "PipelineState.h"
#include "ui/WindowHost.h"

namespace media {
namespace {

class DroppedAudio final : public AudioOutput {
public:
    void play(std::span<const int16_t>) override {}
    void clear() override {}
};

class SdlAudio final : public AudioOutput {
public:
    explicit SdlAudio(SDL_AudioDeviceID device) : device_(device) { SDL_PauseAudioDevice(device_, 0); }
    ~SdlAudio() override { SDL_CloseAudioDevice(device_); }
    void play(std::span<const int16_t> samples) override {
        SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
    }
    void clear() override { SDL_ClearQueuedAudio(device_); }

private:
    SDL_AudioDeviceID device_;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::make() {
    if (!ui::WindowHost::isShowing()) return std::make_unique<DroppedAudio>();
    // The subsystem stays up once started, as the window host keeps its video subsystem.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        foundation::log::info("media: no sound output: ", SDL_GetError());
        return std::make_unique<DroppedAudio>();
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kOutputSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = 1024;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        foundation::log::info("media: no sound output: ", SDL_GetError());
        return std::make_unique<DroppedAudio>();
    }
    return std::make_unique<SdlAudio>(device);
}

}  // namespace media
