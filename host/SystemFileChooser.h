#pragma once

#include "host/api/FileChooser.h"

#include <functional>

namespace brevaro::host {

class SystemFileChooser final : public FileChooser {
public:
    // The picker returns the chosen path, empty on cancel. It defaults to the
    // system's open dialog; tests pass one that answers a path.
    using Picker = std::function<QString(FileFilter)>;
    explicit SystemFileChooser(Picker picker = {});

    std::optional<ChosenFile> chooseFile(FileFilter filter) override;

private:
    Picker m_pick;
};

} // namespace brevaro::host
