#pragma once

#include "host/api/HostError.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace brevaro::host {

// What the chooser offers to pick from.
enum class FileFilter { Images, ImagesOrPdf };

// A file the user chose, read whole: the interface never opens files itself.
struct ChosenFile {
    QString name;       // the file name without its folder
    QString type;       // MIME type, for example "image/png" or "application/pdf"
    QByteArray content;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Shows the system file chooser restricted to the filter and waits for the
    // user. No value when the user cancels; a chosen file that cannot be read
    // throws HostError.
    virtual std::optional<ChosenFile> chooseFile(FileFilter filter) = 0;
};

} // namespace brevaro::host
