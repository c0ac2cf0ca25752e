#include "framework/data/common/BVDataMode.h"

#include <atomic>

namespace _tavin_framework {
namespace {
std::atomic<int> dataMode{1};  // read on the data thread and the socket worker
}

int BVGetDataMode() { return dataMode.load(std::memory_order_relaxed); }
void BVSetDataMode(int mode) { dataMode.store(mode, std::memory_order_relaxed); }

}  // namespace _tavin_framework
