// Engine message posting: any thread posts a numbered message; it is delivered on the
// main thread to the observers registered for its id, in registration order, until one
// reports it handled.
#pragma once

#include <cstdint>

namespace _tavin_vi {

class CVMsgObserver {
public:
    virtual ~CVMsgObserver() = default;
    // Non-zero means handled: observers registered later do not see the message.
    virtual int Update(void* param, uint32_t msgId, int64_t wparam, int64_t lparam) = 0;
};

struct _VMsgCmdIDObserverPair_t {
    CVMsgObserver* observer;
    uint32_t msgId;
};

// Posted with each message; freed on the main thread once delivered or dropped.
struct _VMsgParamRecord_t {
    void* param;
    int64_t wparam;
};

// What travels through the main queue. lparam travels as 32 bits.
struct _MsgParam_t {
    uint32_t msgId;
    _VMsgParamRecord_t* record;
    int32_t lparam;
};

// Carries messages to the main thread and holds the background and navigation flags:
// in the background and not navigating, a message is dropped. The host sets the flags
// (from its enter-background/foreground and navigation notices) on the main thread.
class EnvPostMsg {
public:
    void PostMessage(uint32_t msgId, _VMsgParamRecord_t* record, int32_t lparam);
    void onUserCommand(const _MsgParam_t& msg);

    void appBackground() { appRunBackGround_ = true; }
    void appForground() { appRunBackGround_ = false; }
    void enterNavi() { bEnterNavi_ = true; }
    void exitNavi() { bEnterNavi_ = false; }
    bool appRunBackGround() const { return appRunBackGround_; }
    bool bEnterNavi() const { return bEnterNavi_; }

private:
    bool appRunBackGround_ = false;
    bool bEnterNavi_ = false;
};

// All static; GlobalInit runs during V_GlobalInit. Ids 16 and below are refused.
class CVMsg {
public:
    static int GlobalInit();
    static int AttachMsgObserver(uint32_t msgId, CVMsgObserver* observer);
    static int DetachMsgObserver(uint32_t msgId, CVMsgObserver* observer);
    static int DetachAllMsgObserver(CVMsgObserver* observer);
    // From any thread: 1 when queued for the main thread.
    static int PostMessage(uint32_t msgId, int64_t wparam, int64_t lparam, void* param);
    // Main thread only. Frees the record. 1 when any observer was called.
    static int DispatchMessage(uint32_t msgId, _VMsgParamRecord_t* record, int32_t lparam);

    static EnvPostMsg* GetEnvPostMsg();
};

}  // namespace _tavin_vi
