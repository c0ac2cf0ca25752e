// Error values of the request library and its codecs, and a result that holds a value or an error.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace net {

// Domain of every error the HTTP request library and its stream compression report.
inline constexpr char kHTTPRequestErrorDomain[] = "HTTPRequestErrorDomain";

// One error: where it comes from (domain), what went wrong (code and description),
// and, when it wraps another failure, that failure.
struct Error {
    std::string domain;
    int code = 0;
    std::string description;
    std::string filePath;                       // the file concerned, when there is one
    std::shared_ptr<const Error> underlying;    // the failure this one wraps, or null
};

// Either a value or the error that prevented it. Check ok() before value().
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { assert(ok() && "value() of a failed result"); return std::get<0>(data_); }
    T& value() & { assert(ok() && "value() of a failed result"); return std::get<0>(data_); }
    T&& value() && { assert(ok() && "value() of a failed result"); return std::get<0>(std::move(data_)); }
    const Error& error() const { assert(!ok() && "error() of a successful result"); return std::get<1>(data_); }

private:
    std::variant<T, Error> data_;
};

}  // namespace net
