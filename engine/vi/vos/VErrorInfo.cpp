/*
 * Forwards each report to at most one listener, kept in an atomic so that any thread may set it or
 * report. The file and line arguments are ignored, and Init does nothing.
 */
#include "vi/vos/VErrorInfo.h"

#include <atomic>

namespace _tavin_vi {
namespace {

std::atomic<CVErrorInfo::Listener> g_listener{nullptr};

}  // namespace

void CVErrorInfo::Init() {}

void CVErrorInfo::Report(const char* message, const char* module, const char*, int) {
    // The listener is loaded once into a local, so a concurrent SetListener(null) cannot clear it
    // between the test and the call.
    if (Listener listener = g_listener) listener(message, module);
}

void CVErrorInfo::SetListener(Listener listener) { g_listener = listener; }

}  // namespace _tavin_vi
