// Downloads one mission with the engine's HTTP client the way the loaders do: resume with
// "Range: bytes=<held>-", judge the reply, append each piece to the partial file, finish it.
// Used by the resume tests and by the child process they kill halfway.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include <testkit/Patience.h>

#include "framework/data/mission/BVDBMission.h"
#include "vi/com/http/VHttpClient.h"

namespace datatest {

class MissionDownload : public _tavin_vi::CVHttpEventObserver {
public:
    enum class Outcome { Running, Finished, Refused, Failed };

    MissionDownload(_tavin_framework::CBVDBMission mission, _tavin_vi::CVString directory)
        : mission_(std::move(mission)), directory_(std::move(directory)) {}

    // Called after each saved piece with the bytes now held (the child uses it to die).
    void (*onSaved)(uint32_t held) = nullptr;

    bool Start(_tavin_vi::CVHttpClient& client) {
        mission_.received = 0;
        mission_.GetPartialSize(directory_);
        char range[48];
        std::snprintf(range, sizeof range, "bytes=%u-", mission_.received);
        client.ClearRequestHeaders();
        client.AddRequestHeader(_tavin_vi::CVString("Range"), _tavin_vi::CVString(range));
        return client.RequestGet(mission_.url, ++requestId_, 0, 1) == 1;
    }

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override {
        if (info.requestId != requestId_) return 0;
        switch (event) {
            case _tavin_vi::kVHttpEventData: {
                if (Ended()) return 1;
                if (!judged_) {
                    judged_ = true;
                    if (!mission_.PrepareForReply(directory_, client->GetStatusCode(), client->GetRangeStart())) {
                        client->CancelRequest();
                        End(Outcome::Refused);
                        return 1;
                    }
                }
                if (!mission_.Save(directory_, data, uint32_t(length), 0)) {
                    End(Outcome::Failed);
                    return 1;
                }
                mission_.received += uint32_t(length);
                saved_ = mission_.received;
                if (onSaved) onSaved(mission_.received);
                return 1;
            }
            case _tavin_vi::kVHttpEventComplete:
                if (!Ended()) End(mission_.Save(directory_, nullptr, 0, 1) ? Outcome::Finished : Outcome::Failed);
                return 1;
            default:
                if (event >= _tavin_vi::kVHttpEventNetworkError && event <= _tavin_vi::kVHttpEventDnsTimeOut && !Ended())
                    End(Outcome::Failed);
                return 1;
        }
    }

    // Waits for the download to end while its bytes keep coming: it gives up (Running) only
    // after a whole patience with none, however long the whole file takes.
    Outcome Wait() {
        testkit::ProgressDeadline deadline;
        std::unique_lock<std::mutex> hold(lock_);
        while (outcome_ == Outcome::Running && !deadline.passed(saved_)) {
            // Pieces come without a signal here: look again now and then.
            ended_.wait_for(hold, std::chrono::milliseconds(50));
        }
        return outcome_;
    }
    uint32_t Received() const { return mission_.received; }

private:
    bool Ended() {
        std::lock_guard<std::mutex> hold(lock_);
        return outcome_ != Outcome::Running;
    }
    void End(Outcome outcome) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            outcome_ = outcome;
        }
        ended_.notify_all();
    }

    _tavin_framework::CBVDBMission mission_;
    _tavin_vi::CVString directory_;
    // Update reads it on the socket worker for every event of the client, also for events
    // no request of ours caused (the first-activity event comes from any tick), while Start
    // may be changing it.
    std::atomic<int> requestId_{0};
    std::atomic<uint32_t> saved_{0};   // what Update saved so far, for Wait on the test thread
    bool judged_ = false;
    std::mutex lock_;
    std::condition_variable ended_;
    Outcome outcome_ = Outcome::Running;
};

}  // namespace datatest
