// Calls of the footprint map: places of a search, places of a person, a person's text résumé.
// Each service is one shared instance; its request methods take the finish method, the caller
// and the data, cancel the call in flight and start the new one (see BaseNetWorkService).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <foundation/Value.h>

#include "net/service/BaseNetWorkService.h"

namespace net {

// The footprint map's content service; one call at a time across its three methods.
class TridimensionalMapService final : public SharedService<TridimensionalMapService, BaseNetWorkService> {
public:
    static TridimensionalMapService& sharedTridimensionalMapService() { return sharedInstance(); }
    // Call 982 with the caller's {"columns", "keyword", "octime", "etime", "addr"}.
    void requestTridimensionalData(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& requestData);
    // Call 989 with the caller's {"columnId", "flag"}.
    void requestTridimensionalResumData(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& requestData);
    // Call 992 with the caller's {"columnId", "pageSize", "pageNo"}.
    void requestWordResumeData(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& requestData);

private:
    friend class SharedService<TridimensionalMapService, BaseNetWorkService>;
    TridimensionalMapService() = default;
};

}  // namespace net
