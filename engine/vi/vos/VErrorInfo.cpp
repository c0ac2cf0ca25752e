#include "vi/vos/VErrorInfo.h"

namespace _tavin_vi {

void CVErrorInfo::Init() {}

void CVErrorInfo::Report(const char*, const char*, const char*, int) {}

}  // namespace _tavin_vi
