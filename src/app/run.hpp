#pragma once
// The program's start-up: state, plug-ins, hooks, the context built on its
// own thread, then the window event loop until the process ends.

namespace kz::app {

int run(int argc, char** argv);

}  // namespace kz::app
