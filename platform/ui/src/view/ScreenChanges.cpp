#include "ui/ScreenChanges.h"

namespace ui {
namespace {

uint64_t changes = 0;   // main thread only

}  // namespace

void markScreenChanged() { ++changes; }

uint64_t screenChangeCount() { return changes; }

}  // namespace ui
