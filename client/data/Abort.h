#pragma once
// The silent abort: ShowMsg(text, true) and every refusing check throw it; the
// dataset operation in progress and the one dispatch wrapper around UI slots
// catch it. It never crosses Qt's event loop.

#include <exception>

class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
