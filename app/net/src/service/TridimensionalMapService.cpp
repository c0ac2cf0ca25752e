// Footprint map calls: the caller's data goes out unchanged.
#include "net/service/TridimensionalMapService.h"

namespace net {

using foundation::Value;

// Every footprint map request forwards the caller's data with only its call id chosen, so the
// caller builds the whole body.
void TridimensionalMapService::requestTridimensionalData(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                         const Value& requestData) {
    sendCall(calls::kTridimensionalData, std::move(finish), std::move(delegate), requestData);
}

// Same pattern as above, under the resume call id; the finish method and delegate go on to
// sendCall with the data.
void TridimensionalMapService::requestTridimensionalResumData(FinishMethod finish,
                                                              std::weak_ptr<ServiceDelegate> delegate,
                                                              const Value& requestData) {
    sendCall(calls::kTridimensionalResume, std::move(finish), std::move(delegate), requestData);
}

// The word resume call differs from the resume call above only in its id.
void TridimensionalMapService::requestWordResumeData(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                     const Value& requestData) {
    sendCall(calls::kWordResume, std::move(finish), std::move(delegate), requestData);
}

}  // namespace net
