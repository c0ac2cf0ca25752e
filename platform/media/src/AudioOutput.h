// Where decoded sound goes: the sound card through SDL2 while the window host shows the
// application, nowhere (dropped) when it runs headless or in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace media {

// Main thread only. Samples are interleaved signed 16-bit stereo at the pipeline's output rate.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(std::span<const int16_t> samples) = 0;
    // Drops what is queued and not yet heard (a pause or a jump).
    virtual void clear() = 0;

    // The sound card when a window host is open and SDL can open a device, else the drop (or
    // what a ListeningOutputs in force makes).
    static std::unique_ptr<AudioOutput> make();
};

// While one lives, AudioOutput::make() hands out what `make` gives: tests hear the sound a
// player plays. Main thread only; one at a time.
class ListeningOutputs {
public:
    explicit ListeningOutputs(std::function<std::unique_ptr<AudioOutput>()> make);
    ~ListeningOutputs();
    ListeningOutputs(const ListeningOutputs&) = delete;
    ListeningOutputs& operator=(const ListeningOutputs&) = delete;
};

}  // namespace media
