#pragma once
// Runs blocking work (a server or gateway call) without freezing the windows: called on the
// GUI thread, the work runs on a worker thread while a local event loop keeps painting and
// timers going but lets no user input through, so the user cannot start anything else
// meanwhile. Work that ends within a short quiet wait (50 ms) never starts the event loop:
// nothing is painted in the middle of a quick call, only once after it. Called on any other
// thread, the work simply runs there. Returns when the work has finished.

#include <functional>

void RunOffGuiThread(const std::function<void()> &work);
