// Errors of the stores as values: what went wrong and a message that names the file.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace store {

enum class StoreErrorKind {
    CannotOpen,   // the file or its folder cannot be opened or created
    Io,           // a read or write of the file failed; the file keeps its last saved state
    Corrupt,      // the file is not a store of ours and could not be moved aside
    NotStorable,  // a value the store cannot hold (a container where a scalar is needed)
};

struct StoreError {
    StoreErrorKind kind = StoreErrorKind::Io;
    std::string message;
};

// The outcome of an operation that gives nothing back but may fail.
class [[nodiscard]] StoreStatus {
public:
    StoreStatus() = default;
    StoreStatus(StoreError error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const StoreError& error() const { assert(error_ && "error() of a successful status"); return *error_; }

private:
    std::optional<StoreError> error_;
};

// A value or the error that prevented it. Check ok() before value().
template <class T>
class [[nodiscard]] StoreResult {
public:
    StoreResult(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    StoreResult(StoreError error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { assert(ok() && "value() of a failed result"); return std::get<0>(data_); }
    T& value() & { assert(ok() && "value() of a failed result"); return std::get<0>(data_); }
    const StoreError& error() const { assert(!ok() && "error() of a successful result"); return std::get<1>(data_); }

private:
    std::variant<T, StoreError> data_;
};

}  // namespace store
