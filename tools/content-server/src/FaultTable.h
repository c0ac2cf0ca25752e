// The fault switches in force, by target, shared by the request threads.
#pragma once

#include "content_server/ContentServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace content_server {

// Why a fault cannot be had whole (one part of it would hide another: a drop leaves nothing to
// make an error page of), or empty when every part of it shows.
std::string faultConflict(const Fault& fault);

class FaultTable {
public:
    void set(const std::string& target, const Fault& fault);
    void clear();

    // The fault for a request: the call number's entry, else the longest path prefix, else "*".
    // Counts one use against a fault limited by "times".
    std::optional<Fault> take(const std::string& callKey, const std::string& path);

private:
    std::optional<Fault> use(std::map<std::string, Fault>::iterator it);

    std::mutex mutex_;
    std::map<std::string, Fault> faults_;
};

}  // namespace content_server
