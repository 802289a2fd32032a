#pragma once

#include <QString>

class QMainWindow;

namespace brevaro::host {

// The executable links Qt Widgets alone and paints the waiting screen; the
// application, with every library it needs, is this module, loaded once that
// first frame is on screen. It lives beside the executable, in the build tree
// as in the installed one, and is found from there only: never from the
// environment or the current directory, which would let another file run.
inline constexpr char kApplicationModuleFile[] = "plugins/libbrevaro_app.so";
inline constexpr char kApplicationEntry[] = "brevaro_load_application";

// What the executable holds while the application runs. Destroying it ends
// the application and leaves the window empty.
class LoadedApplication {
public:
    virtual ~LoadedApplication() = default;
};

// The module's one exported function. It builds the application in `window`,
// taking over the waiting screen shown there, and starts it. When the
// application context cannot be built it returns null with the reason in `error`.
using ApplicationEntry = LoadedApplication* (*)(QMainWindow* window, QString* error);

} // namespace brevaro::host
