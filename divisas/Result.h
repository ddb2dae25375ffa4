#pragma once

#include <QString>

#include <concepts>
#include <optional>
#include <utility>
#include <variant>

// What a step of the service that can fail gives back: its value, or why it
// failed, by default a Spanish text for the log or the terminal. The shape
// of std::expected, which the compilers the service is built with lack:
//
//     Result<RateTable> read = readEcbFeed(document);
//     if (!read)
//         logLine(read.error());
//
// A function fails with `return failure(text);`.
template <typename E>
struct Failure
{
    E reason;
};

template <typename E>
Failure<E> failure(E reason)
{
    return {std::move(reason)};
}

template <typename T, typename E = QString>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    template <typename F>
    requires std::constructible_from<E, F> Result(Failure<F> failed)
        : m_state(std::in_place_index<1>, E(std::move(failed.reason)))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    // Only when !ok().
    const E &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

// A step that gives nothing back but may fail.
template <typename E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    template <typename F>
    requires std::constructible_from<E, F> Result(Failure<F> failed)
        : m_error(E(std::move(failed.reason)))
    {
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const E &error() const { return *m_error; }

private:
    std::optional<E> m_error;
};
