// The player decoding and displaying the stand-in server's 640x360 lecture (10 s, 25 frames/s,
// with sound) beside FFmpeg alone opening and decoding the same stream, as `ffmpeg -f null` does.
// Both time the same span: from the playlist's address to the last picture, every segment read
// over loopback HTTP from the same server, the stream opened and probed, every picture and sound
// frame decoded. Ours also converts each picture and draws the player layer view into a 640x360
// surface: its player is created, waits (in real time, the virtual clock standing) until its
// segments are in, then steps the clock frame by frame. Both decode with one thread; for the
// one-core figure run it under `taskset -c N` (the loading, decoding and main threads of ours
// then share that core, as FFmpeg's reading and decoding do). The frames/s counters are the
// figures; the ratio line compares the times, wall and the whole process's CPU (all its threads,
// the in-process server's included); "switches" counts the process's thread switches per run.
// The `ffmpeg` program's own figure on the same stream is printed for reference.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cairo.h>
#include <content_server/ContentServer.h>
#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/testsupport/RealTimeWait.h>

#include <chrono>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "media/PlayerLayerView.h"
#include "ui/Compositor.h"
#include "ui/Context.h"

namespace {

constexpr double kFrameRate = 25;
constexpr const char* kLecture = "media/hls/lecture.m3u8";

long threadSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The process's thread switches during the run, per iteration.
class SwitchCount {
public:
    explicit SwitchCount(benchmark::State& state) : state_(state), start_(threadSwitches()) {}
    ~SwitchCount() {
        state_.counters["switches"] =
            benchmark::Counter(double(threadSwitches() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long start_;
};

foundation::VirtualClock& clock() {
    static foundation::VirtualClock c;
    return c;
}

foundation::MainLoop& mainLoop() {
    static foundation::MainLoop loop(clock());
    return loop;
}

content_server::ContentServer& server() {
    static std::unique_ptr<content_server::ContentServer> s = [] {
        std::string error;
        auto started = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        if (!started) {
            std::fprintf(stderr, "media_bench: %s\n", error.c_str());
            std::exit(1);
        }
        return started;
    }();
    return *s;
}

void decodeAndDisplayOurs(benchmark::State& state) {
    const auto url = foundation::Url::parse(server().baseUrl() + kLecture);
    int64_t frames = 0;
    SwitchCount switches(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto player = media::Player::withPlayerItem(media::PlayerItem::withAsset(media::URLAsset::withURL(*url)));
        const auto& item = player->currentItem();
        foundation::testsupport::runInRealTime(mainLoop().loop(), [&] {
            const media::TimeRanges loaded = item->loadedTimeRanges();
            return item->status() == media::PlayerItemStatus::ReadyToPlay && !loaded.empty() &&
                   loaded.back().endSeconds() >= item->duration().seconds() - 1e-9;
        }, 30);
        if (item->status() != media::PlayerItemStatus::ReadyToPlay) std::abort();
        auto view = std::make_shared<media::PlayerLayerView>(ui::Rect{0, 0, 640, 360});
        view->playerLayer().setPlayer(player);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 360);
        cairo_t* cr = cairo_create(surface);
        ui::Context context(cr);

        ui::ImagePtr shown;
        player->play();
        for (int step = 0; player->rate() != 0 && step < 1000; ++step) {
            clock().advance(1 / kFrameRate);
            if (player->currentVideoFrame() == shown) continue;
            shown = player->currentVideoFrame();
            ui::drawViewHierarchy(*view, context);
            ++frames;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// What `ffmpeg -threads 1 -i http://.../lecture.m3u8 -f null -` does to the stream: read the
// playlist and its segments, probe, demux, decode every picture and sound frame, keep nothing.
void decodePeer(benchmark::State& state) {
    const std::string address = server().baseUrl() + kLecture;
    int64_t frames = 0;
    SwitchCount switches(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, address.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
            std::abort();
        std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* p = format->streams[i]->codecpar;
            const AVCodec* codec = avcodec_find_decoder(p->codec_id);
            if (!codec || (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO)) continue;
            decoders[i] = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(decoders[i], p);
            decoders[i]->thread_count = 1;
            avcodec_open2(decoders[i], codec, nullptr);
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&](AVCodecContext* decoder) {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) ++frames;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            AVCodecContext* decoder = decoders[static_cast<size_t>(packet->stream_index)];
            if (decoder && avcodec_send_packet(decoder, packet) >= 0) drain(decoder);
            av_packet_unref(packet);
        }
        for (AVCodecContext* decoder : decoders) {
            if (!decoder) continue;
            avcodec_send_packet(decoder, nullptr);
            drain(decoder);
            avcodec_free_context(&decoder);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// The ffmpeg program on the server's stream, one decoding thread: its frames per second of wall time.
void printProgramFigure() {
    const std::string command = "ffmpeg -nostdin -loglevel error -threads 1 -i '" + server().baseUrl() + kLecture +
                                "' -f null - 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("ffmpeg -threads 1 -f null on the lecture over loopback: %.0f frames/s (250 frames in %.3f s)\n",
                250 / seconds, seconds);
}

BENCHMARK(decodeAndDisplayOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime();
BENCHMARK(decodePeer)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    mainLoop();
    server();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"640x360 lecture, open+decode+display vs open+decode",
                             "decodeAndDisplayOurs/process_time/manual_time", "decodePeer/process_time/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printProgramFigure();
    benchmark::Shutdown();
    return 0;
}
