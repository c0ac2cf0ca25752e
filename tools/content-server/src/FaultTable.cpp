#include "FaultTable.h"

#include "JsonFields.h"

#include <charconv>

namespace content_server {

void FaultTable::set(const std::string& target, const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_[target] = fault;
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultTable::use(std::map<std::string, Fault>::iterator it) {
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
}

std::optional<Fault> FaultTable::take(const std::string& callKey, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!callKey.empty()) {
        if (auto it = faults_.find(callKey); it != faults_.end()) return use(it);
    }
    auto best = faults_.end();
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const std::string& target = it->first;
        if (!target.starts_with('/') || !path.starts_with(target)) continue;
        if (best == faults_.end() || target.size() > best->first.size()) best = it;
    }
    if (best != faults_.end()) return use(best);
    if (auto it = faults_.find("*"); it != faults_.end()) return use(it);
    return std::nullopt;
}

namespace {

bool isValid(const Fault& fault, std::string& error) {
    if (fault.httpStatus != 0 && (fault.httpStatus < 300 || fault.httpStatus > 599)) {
        error = "status " + std::to_string(fault.httpStatus) + " is not an error status";
        return false;
    }
    if (fault.delayMs < 0 || fault.delayMs > 600000) {
        error = "delay " + std::to_string(fault.delayMs) + " ms is outside 0..600000";
        return false;
    }
    if (fault.redirectHops < 0 || fault.redirectHops > 20) {
        error = "redirect " + std::to_string(fault.redirectHops) + " is outside 0..20";
        return false;
    }
    if (fault.times == 0 || fault.times < -1) {
        error = "times must be -1 or positive";
        return false;
    }
    return true;
}

std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::optional<Fault> parseFault(const std::string& json, std::string& error) {
    const Json object = Json::parse(json, nullptr, false);
    if (!object.is_object()) {
        error = "a fault is a JSON object";
        return std::nullopt;
    }
    Fault fault;
    fault.delayMs = static_cast<int>(intField(object, "delayMs").value_or(0));
    fault.drop = flag(object, "drop");
    fault.redirectHops = static_cast<int>(intField(object, "redirect").value_or(0));
    fault.httpStatus = static_cast<int>(intField(object, "status").value_or(0));
    fault.notJson = flag(object, "notJson");
    fault.emptyBody = flag(object, "emptyBody");
    fault.gzip = flag(object, "gzip");
    fault.reset = flag(object, "reset");
    fault.times = static_cast<int>(intField(object, "times").value_or(-1));
    if (!isValid(fault, error)) return std::nullopt;
    return fault;
}

std::optional<std::pair<std::string, Fault>> parseFaultSwitch(const std::string& text, std::string& error) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        error = "fault \"" + text + "\" is not TARGET:key=value,...";
        return std::nullopt;
    }
    const std::string target = text.substr(0, colon);
    Fault fault;
    std::string_view rest = std::string_view(text).substr(colon + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        if (key == "drop") { fault.drop = true; continue; }
        if (key == "notjson") { fault.notJson = true; continue; }
        if (key == "empty") { fault.emptyBody = true; continue; }
        if (key == "gzip") { fault.gzip = true; continue; }
        if (key == "reset") { fault.reset = true; continue; }
        const std::optional<int> number = parseInt(value);
        if (!number) {
            error = "fault key \"" + std::string(key) + "\" needs a number";
            return std::nullopt;
        }
        if (key == "delay") fault.delayMs = *number;
        else if (key == "redirect") fault.redirectHops = *number;
        else if (key == "status") fault.httpStatus = *number;
        else if (key == "times") fault.times = *number;
        else {
            error = "unknown fault key \"" + std::string(key) + "\"";
            return std::nullopt;
        }
    }
    if (!isValid(fault, error)) return std::nullopt;
    return std::pair{target, fault};
}

}  // namespace content_server
