/*
 * Keeps the frame's icon shapes as path strings, with two functions that turn such a string into a
 * pixmap or an icon. The strings are inline variables, so every source that includes the header
 * shares the same objects. Path data from elsewhere, such as a menu entry's icon, goes through the
 * same functions.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace brevaro::shell::icons {

// Outline icons of the frame, as 24×24 path data (stroke 2, round caps and joins).
inline const QString refresh =
    QStringLiteral("M20 11a8 8 0 0 0-14.9-4M4 4v5h5M4 13a8 8 0 0 0 14.9 4M20 20v-5h-5");
// The circle is two half arcs, from (12, 3) to (12, 21) and back, as a single arc that ends where
// it starts draws nothing.
inline const QString compass = QStringLiteral("M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM15.5 8.5l-2 5l-5 2l2-5z");
// A circle of radius 3 around (12, 12), with eight short strokes about it.
inline const QString settings =
    QStringLiteral("M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM12 2v3M12 19v3M4.9 4.9l2.1 "
                   "2.1M17 17l2.1 2.1M2 12h3M19 12h3M4.9 19.1L7 17M17 7l2.1-2.1");
inline const QString logout =
    QStringLiteral("M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5l-5-5M21 12H9");
inline const QString speech = QStringLiteral("M21 12a8 8 0 0 1-11.6 7.1L4 21l1.9-5.4A8 8 0 1 1 21 12z");
// Points down as drawn; SectionTitle rotates it for a folded section.
inline const QString chevron = QStringLiteral("M6 9l6 6l6-6");
inline const QString clipboardCheck = QStringLiteral(
    "M9 3h6v3H9zM9 5H6a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V6a1 1 0 0 0-1-1h-3M9 14l2 2l4-4");
inline const QString penLine = QStringLiteral("M4 20h16M14.5 4.5l3 3L9 16H6v-3z");
inline const QString calendarDays =
    QStringLiteral("M4 6h16v14H4zM4 10h16M8 3v4M16 3v4M8 14h2M14 14h2M8 17h2");
inline const QString bookmarkBook =
    QStringLiteral("M5 4h11a3 3 0 0 1 3 3v13H8a3 3 0 0 1-3-3zM5 17a3 3 0 0 1 3-3h11M10 4v6l2-1.5l2 1.5V4");
inline const QString fileCheck = QStringLiteral("M14 3H6v18h12V7zM14 3v4h4M9 14l2 2l4-4");
inline const QString doorOpen = QStringLiteral("M4 21h16M6 21V4h9v17M15 5l4 1v15M12 12v1");
inline const QString heartPulse =
    QStringLiteral("M12 20s-8-5-8-11a4 4 0 0 1 8-1a4 4 0 0 1 8 1c0 6-8 11-8 11zM4 12h4l2-3l3 5l2-2h5");

// Draws path data at size points in the colour, for the current screen's pixel ratio.
QPixmap pixmap(const QString& pathData, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon icon(const QString& pathData, const QColor& color, int size = 18);

} // namespace brevaro::shell::icons
