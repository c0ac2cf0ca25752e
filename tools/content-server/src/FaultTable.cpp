/*
 * Keeps the faults in force in a mutex-guarded map keyed by target, and turns both the JSON
 * control body and the command-line TARGET:key=value form into checked Fault values. Both parsers
 * first gather the numbers into the int64 FaultNumbers. checkedFault then range-checks them,
 * narrows them to int and refuses the combinations faultConflict names. take picks a request's
 * fault by exact call key, then by longest path prefix, then by "*". use counts down a fault
 * limited by times and erases it when its count runs out.
 */
#include "FaultTable.h"

#include "JsonFields.h"

#include <charconv>
#include <cstdint>

namespace content_server {

void FaultTable::set(const std::string& target, const Fault& fault) {
    std::lock_guard lock(mutex_);
    // A second set for the same target replaces the first outright, so its count of uses starts
    // afresh.
    faults_[target] = fault;
}

void FaultTable::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Called only from take, with mutex_ already held. The copy comes before the count goes down
// because erase invalidates it, and the returned fault shows times as it stood before this use.
// With times 2, the first take returns a fault with times 2 and leaves 1 stored; the second
// returns times 1 and erases the entry. With times -1 the count is never touched, so the fault
// never runs out.
std::optional<Fault> FaultTable::use(std::map<std::string, Fault>::iterator it) {
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
}

std::optional<Fault> FaultTable::take(const std::string& callKey, const std::string& path) {
    std::lock_guard lock(mutex_);
    // An empty call key skips the exact lookup, so a request without one never takes an entry
    // stored under the empty string.
    if (!callKey.empty()) {
        if (auto it = faults_.find(callKey); it != faults_.end()) return use(it);
    }
    auto best = faults_.end();
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const std::string& target = it->first;
        // Only targets beginning with '/' act as path prefixes; call keys and "*" are passed over.
        // The match is on plain text, so "/a" also matches "/ab/c".
        if (!target.starts_with('/') || !path.starts_with(target)) continue;
        // The longest matching target wins: for "/video/live/1.ts", "/video/live" beats "/video".
        if (best == faults_.end() || target.size() > best->first.size()) best = it;
    }
    if (best != faults_.end()) return use(best);
    // "*" is used only when neither the call key nor any path prefix matched.
    if (auto it = faults_.find("*"); it != faults_.end()) return use(it);
    return std::nullopt;
}

namespace {

// The numbers of a fault as given: checked in full width before they are narrowed, so a
// delay of 4294967396 ms cannot pass as 100 ms.
struct FaultNumbers {
    int64_t delayMs = 0;
    int64_t trickleMs = 0;
    int64_t redirectHops = 0;
    int64_t httpStatus = 0;
    // -1 means no limit, since use counts down only positive values; checkedFault refuses 0 and
    // anything below -1.
    int64_t times = -1;
};

// Only the error pages the README offers.
bool isOfferedStatus(int64_t status) { return status == 0 || status == 404 || status == 500; }

}  // namespace

// Checks run in this order and return the first conflict found. A drop with only a delay passes,
// and a drop with status 404 fails the first check. A trickle counts as shaping the body. The
// result is empty when nothing conflicts.
std::string faultConflict(const Fault& fault) {
    const bool shapesTheBody = fault.httpStatus != 0 || fault.notJson || fault.emptyBody || fault.gzip || fault.reset ||
                               fault.trickleMs > 0;
    if (fault.drop && (fault.redirectHops > 0 || shapesTheBody))
        return "drop sends no answer for another fault to shape (only a delay goes with it)";
    if (fault.redirectHops > 0 && shapesTheBody)
        return "redirect answers with the redirection alone (only a delay goes with it)";
    // Each of the three whole-body choices counts as 1: status 404 together with notJson sums to 2
    // and is refused.
    if (int(fault.httpStatus != 0) + int(fault.notJson) + int(fault.emptyBody) > 1)
        return "status, not-JSON and empty body each choose the whole body: one at a time";
    if (fault.emptyBody && (fault.reset || fault.trickleMs > 0)) return "an empty body has nothing to cut or trickle";
    return {};
}

namespace {

// The first failing check sets error and ends the call. All bounds are tested on the int64 values,
// so the narrowing casts below keep each number as given. On success, error is left empty by
// faultConflict.
std::optional<Fault> checkedFault(const FaultNumbers& numbers, Fault flags, std::string& error) {
    if (!isOfferedStatus(numbers.httpStatus)) {
        error = "status " + std::to_string(numbers.httpStatus) + " is not 404 or 500";
        return std::nullopt;
    }
    if (numbers.delayMs < 0 || numbers.delayMs > 600000) {
        error = "delay " + std::to_string(numbers.delayMs) + " ms is outside 0..600000";
        return std::nullopt;
    }
    if (numbers.trickleMs < 0 || numbers.trickleMs > 600000) {
        error = "trickle " + std::to_string(numbers.trickleMs) + " ms is outside 0..600000";
        return std::nullopt;
    }
    if (numbers.redirectHops < 0 || numbers.redirectHops > 20) {
        error = "redirect " + std::to_string(numbers.redirectHops) + " is outside 0..20";
        return std::nullopt;
    }
    // The INT32_MAX bound keeps the narrowed count within 32 bits; a count of 0 would allow no use
    // at all.
    if (numbers.times == 0 || numbers.times < -1 || numbers.times > INT32_MAX) {
        error = "times must be -1 or positive";
        return std::nullopt;
    }
    flags.delayMs = static_cast<int>(numbers.delayMs);
    flags.trickleMs = static_cast<int>(numbers.trickleMs);
    flags.redirectHops = static_cast<int>(numbers.redirectHops);
    flags.httpStatus = static_cast<int>(numbers.httpStatus);
    flags.times = static_cast<int>(numbers.times);
    error = faultConflict(flags);
    if (!error.empty()) return std::nullopt;
    return flags;
}

// The whole text must be a decimal integer in int64, with an optional leading minus. "", "+5", "
// 5", "5ms" and 99999999999999999999 all give nothing.
std::optional<int64_t> parseNumber(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The switches of the JSON form and the member each sets.
constexpr std::pair<const char*, bool Fault::*> kJsonFlags[] = {
    {"drop", &Fault::drop}, {"notJson", &Fault::notJson}, {"emptyBody", &Fault::emptyBody},
    {"gzip", &Fault::gzip}, {"reset", &Fault::reset}};
// Pointers to FaultNumbers members let one loop read every number. The JSON names "redirect" and
// "status" differ from the members they fill.
constexpr std::pair<const char*, int64_t FaultNumbers::*> kJsonNumbers[] = {
    {"delayMs", &FaultNumbers::delayMs}, {"trickleMs", &FaultNumbers::trickleMs}, {"redirect", &FaultNumbers::redirectHops},
    {"status", &FaultNumbers::httpStatus}, {"times", &FaultNumbers::times}};
// The control call's body names where the fault goes beside the fault itself.
constexpr const char* kJsonTarget = "target";

// Every key the JSON form takes, for a refusal to list.
std::string jsonKeys() {
    // Yields "target, delayMs, trickleMs, redirect, status, times, drop, notJson, emptyBody, gzip,
    // reset".
    std::string keys = kJsonTarget;
    for (const auto& [key, member] : kJsonNumbers) keys += std::string(", ") + key;
    for (const auto& [key, member] : kJsonFlags) keys += std::string(", ") + key;
    return keys;
}

// "target" passes the unknown-key check so that a control body naming its target is accepted,
// though parseFault reads no value from it.
bool isJsonKey(const std::string& key) {
    if (key == kJsonTarget) return true;
    for (const auto& [number, member] : kJsonNumbers)
        if (key == number) return true;
    for (const auto& [flag, member] : kJsonFlags)
        if (key == flag) return true;
    return false;
}

// Sets the switches given; false (with the error) for one that is not true or false.
bool readFlags(const Json& object, Fault& fault, std::string& error) {
    for (const auto& [key, member] : kJsonFlags) {
        const auto it = object.find(key);
        if (it == object.end()) continue;
        // A switch given as 1 or "true" is refused, not converted.
        if (!it->is_boolean()) {
            error = std::string("\"") + key + "\" is not true or false";
            return false;
        }
        fault.*member = it->get<bool>();
    }
    return true;
}

// Reads an optional whole-number member into `out`; false (with the error) when it is there
// but is no JSON integer in int64. As on the command line, a number is taken as given: 1.5 is
// not rounded to 1, nor is "5" read as 5.
bool readNumber(const Json& object, const char* key, int64_t& out, std::string& error) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    // is_number_integer holds for unsigned values too, and one above INT64_MAX, such as
    // 9223372036854775808, would wrap in get<int64_t>, so it is refused. A float such as 2.0 is no
    // integer here.
    const bool fits = it->is_number_integer() && (!it->is_number_unsigned() || it->get<uint64_t>() <= uint64_t(INT64_MAX));
    if (!fits) {
        error = std::string("\"") + key + "\" is not a whole number";
        return false;
    }
    out = it->get<int64_t>();
    return true;
}

}  // namespace

std::optional<Fault> parseFault(const std::string& json, std::string& error) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // it gets the same error as valid JSON that is not an object.
    const Json object = Json::parse(json, nullptr, false);
    if (!object.is_object()) {
        error = "a fault is a JSON object";
        return std::nullopt;
    }
    // A key it does not know (a misspelt switch) would set nothing and still be answered 0.
    for (const auto& member : object.items()) {
        // Every key is checked before any value is read, so an unknown key is reported even when a
        // value is also bad.
        if (!isJsonKey(member.key())) {
            error = "unknown fault key \"" + member.key() + "\" (the keys: " + jsonKeys() + ")";
            return std::nullopt;
        }
    }
    FaultNumbers numbers;
    Fault flags;
    // Numbers are read before switches, so a bad number is reported ahead of a bad switch.
    for (const auto& [key, member] : kJsonNumbers)
        if (!readNumber(object, key, numbers.*member, error)) return std::nullopt;
    if (!readFlags(object, flags, error)) return std::nullopt;
    return checkedFault(numbers, flags, error);
}

// The target is everything before the first colon: "/video:delay=500,times=2" gives target
// "/video", a delay of 500 and 2 uses. Switch names here are lowercase and shorter than the JSON
// ones ("notjson", "empty"). "TARGET:" with nothing after it yields a fault with every default.
std::optional<std::pair<std::string, Fault>> parseFaultSwitch(const std::string& text, std::string& error) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        error = "fault \"" + text + "\" is not TARGET:key=value,...";
        return std::nullopt;
    }
    const std::string target = text.substr(0, colon);
    FaultNumbers numbers;
    Fault flags;
    std::string_view rest = std::string_view(text).substr(colon + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // The last item has no comma after it, so rest is emptied and the loop ends.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        // Switches read no value: "drop=false" still sets drop.
        if (key == "drop") { flags.drop = true; continue; }
        if (key == "notjson") { flags.notJson = true; continue; }
        if (key == "empty") { flags.emptyBody = true; continue; }
        if (key == "gzip") { flags.gzip = true; continue; }
        if (key == "reset") { flags.reset = true; continue; }
        // The number is parsed before the key is matched, so a bare unknown key such as "foo" and
        // an empty item from a trailing comma both report "needs a whole number" rather than an
        // unknown key.
        const std::optional<int64_t> number = parseNumber(value);
        if (!number) {
            error = "fault key \"" + std::string(key) + "\" needs a whole number";
            return std::nullopt;
        }
        // A repeated key keeps its last value.
        if (key == "delay") numbers.delayMs = *number;
        else if (key == "trickle") numbers.trickleMs = *number;
        else if (key == "redirect") numbers.redirectHops = *number;
        else if (key == "status") numbers.httpStatus = *number;
        else if (key == "times") numbers.times = *number;
        else {
            error = "unknown fault key \"" + std::string(key) + "\"";
            return std::nullopt;
        }
    }
    const std::optional<Fault> fault = checkedFault(numbers, flags, error);
    if (!fault) return std::nullopt;
    return std::pair{target, *fault};
}

}  // namespace content_server
