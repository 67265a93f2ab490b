#pragma once
// Errors as values: every boundary of the wire and the server answers a Result
// instead of throwing.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace wire {

// What kind of failure an error is, for code that reacts to it (the message
// is for people). The values travel on the wire: append, never renumber.
enum class ErrorCode : std::uint8_t {
    Internal = 0,    // anything not named below
    Syntax = 1,      // the statement or request cannot be read
    UnknownName = 2, // no such table, column, function, procedure, operation or port
    Conversion = 3,  // a value does not convert to the type it must have
    Constraint = 4,  // a unique key, NOT NULL or check refused the change
    Rights = 5,      // the user may not do this
    Session = 6,     // no valid session
    Busy = 7,        // the database or the server had no turn free in time
    Timeout = 8,     // the work took longer than it may
};

struct Error {
    std::string message;
    ErrorCode code = ErrorCode::Internal;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_v); }
    const T &value() const & { return std::get<0>(m_v); }
    T &&value() && { return std::get<0>(std::move(m_v)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }

    const Error &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

// Result<void>: success or an error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_ok(false) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const Error &error() const { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

inline Error fail(std::string message, ErrorCode code = ErrorCode::Internal) {
    return Error{std::move(message), code};
}

} // namespace wire
