/*
 * Builds a QPalette from the colour constants, so that code reading palette roles gets the same
 * colours as code that paints with the constants directly.
 */
#include "ui/kit/Colors.h"

namespace brevaro::kit {

QPalette brandPalette() {
    QPalette p;
    const QColor ink(color::ink);
    p.setColor(QPalette::Window, QColor(color::paper));
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, QColor(color::card));
    p.setColor(QPalette::AlternateBase, QColor(color::sunken));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Button, QColor(color::card));
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, QColor(color::card));
    p.setColor(QPalette::Highlight, QColor(color::green));
    p.setColor(QPalette::HighlightedText, QColor(color::card));
    p.setColor(QPalette::Link, QColor(color::green));
    p.setColor(QPalette::LinkVisited, QColor(color::greenDark));
    // Tooltips are inverted: light text on the ink colour, unlike the windows.
    p.setColor(QPalette::ToolTipBase, ink);
    p.setColor(QPalette::ToolTipText, QColor(color::paper));
    p.setColor(QPalette::PlaceholderText, QColor(color::tertiary));
    p.setColor(QPalette::Mid, QColor(color::line));
    p.setColor(QPalette::Midlight, QColor(color::sunken));
    p.setColor(QPalette::Light, QColor(color::card));
    p.setColor(QPalette::Dark, QColor(color::tertiary));
    // The fourth number is the alpha, 60 out of 255, so the shadow is translucent.
    p.setColor(QPalette::Shadow, QColor(0x10, 0x15, 0x1b, 60));
    // setColor() without a group writes all groups, disabled included. These overrides must
    // therefore come after the general assignments, or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(color::tertiary));
    return p;
}

} // namespace brevaro::kit
