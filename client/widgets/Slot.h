#pragma once
// The one dispatch wrapper around every UI slot. An EAbort (ShowMsg with
// abort, a refused check) ends the slot silently; any other exception is
// shown once in a message box. Nothing ever propagates into Qt's event loop,
// which would terminate the program.

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

// Runs fn; true when it ran to its end.
bool RunGuarded(const std::function<void()> &fn);

template <class F, class A, class... Rest>
void callWithFirst(const F &fn, A &&a, Rest &&...)
{
    fn(std::forward<A>(a));
}

// Wraps a callable for QObject::connect:
//     connect(btn, &QPushButton::clicked, this, Slot([this] { Btn1Click(); }));
template <class F>
auto Slot(F fn)
{
    // The explicit return type keeps Qt's argument probing from instantiating
    // the body with argument lists the handler does not take.
    return [fn = std::move(fn)](auto &&...args) -> void {
        RunGuarded([&] {
            // Handlers take every argument of the signal, the first one, or none.
            if constexpr (std::is_invocable_v<const F &, decltype(args)...>)
                fn(std::forward<decltype(args)>(args)...);
            else if constexpr (std::is_invocable_v<const F &>)
                fn();
            else
                callWithFirst(fn, std::forward<decltype(args)>(args)...);
        });
    };
}

// connect() with the wrapper applied.
template <class Sender, class Signal, class F>
QMetaObject::Connection connectSafe(Sender *sender, Signal signal, const QObject *context, F fn)
{
    return QObject::connect(sender, signal, context, Slot(std::move(fn)));
}
