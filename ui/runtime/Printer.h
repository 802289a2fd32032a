#pragma once

class QWidget;

namespace brevaro::runtime {

// Prints a view through the system print dialog. When the view holds a
// printable panel, only that panel reaches the paper; otherwise the whole view.
class Printer {
public:
    virtual ~Printer() = default;
    // false when the user cancelled or nothing could be printed.
    virtual bool print(QWidget* view) = 0;
};

} // namespace brevaro::runtime
