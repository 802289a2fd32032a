/*
 * Supplies each icon as SVG path text in a compile-time constant, which including files can share
 * without a separate definition. Capital commands use absolute coordinates and lowercase ones are
 * relative to the current point, with y growing downwards. A string may hold several subpaths,
 * each opened by a move, so one path draws the whole icon.
 */
#pragma once

// Menu icons sent with the navigation view: path data of 24 x 24 outline
// icons, drawn by the client with a 2-pixel round stroke.

namespace devserver::icons {

inline constexpr const char* home = "M3 10.5 12 3l9 7.5M5 9v12h5v-6h4v6h5V9";
// Mixes both forms: "v-6" from 17 ends at 11, while "V5" ends at 5 wherever it starts.
inline constexpr const char* chart = "M3 21h18M6 17v-6M11 17V5M16 17v-9M21 17v-4";
// Each circle is two half arcs, because an arc ending where it starts draws nothing. The closing
// "h.01" is a tiny segment that the round stroke turns into a dot.
inline constexpr const char* target =
    "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM12 12h.01";
inline constexpr const char* graduation = "M2 9l10-5 10 5-10 5zM6 11v5c2 2 10 2 12 0v-5M22 9v6";
inline constexpr const char* shield = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z";
inline constexpr const char* globe =
    "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18";
inline constexpr const char* folder = "M3 6h6l2 2h10v11H3z";
inline constexpr const char* userPlus =
    "M15 20v-1a4 4 0 0 0-4-4H7a4 4 0 0 0-4 4v1M9 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM19 8v6M16 11h6";
// The two literals are joined with nothing between them, so the space ending the first keeps the
// arc's numbers apart.
inline constexpr const char* users = "M16 20v-1a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v1M9 11a3 3 0 1 0 0-6 3 3 0 0 0 "
                                     "0 6zM22 20v-1a4 4 0 0 0-3-3.9M16 5.1a3 3 0 0 1 0 5.8";
inline constexpr const char* check = "M5 12l5 5 9-10";
inline constexpr const char* clipboardCheck = "M9 3h6v3H9zM7 4.5H5V21h14V4.5h-2M9 14l2 2 4-4";
// Shares its page outline with fileText, so a change to the sheet belongs in both.
inline constexpr const char* fileCheck = "M14 3H6v18h12V7zM14 3v4h4M9 14l2 2 4-4";
// The sweep flag 0 makes the side arcs curve inwards as notches; 1 would turn them into bumps.
inline constexpr const char* ticket = "M3 7h18v3a2 2 0 0 0 0 4v3H3v-3a2 2 0 0 0 0-4zM14 7v10";
inline constexpr const char* door = "M4 21h16M6 21V3h10v18M13 12h.01M16 5l3 1v15";
inline constexpr const char* heartPulse =
    "M20.5 12.5 12 21l-8.5-8.5a5 5 0 0 1 8.5-6 5 5 0 0 1 8.5 6zM4 12h4l2-3 3 6 2-3h5";
inline constexpr const char* bed = "M3 19V6M3 14h18v5M21 14v-3a3 3 0 0 0-3-3h-7v6M7 11h.01";
inline constexpr const char* flag = "M5 21V4M5 4h11l-2 4 2 4H5";
inline constexpr const char* calendar = "M4 6h16v15H4zM4 10h16M8 3v4M16 3v4";
inline constexpr const char* book = "M4 4h10a4 4 0 0 1 4 4v13H8a4 4 0 0 1-4-4zM4 17a4 4 0 0 1 4-4h10";
inline constexpr const char* pen = "M4 20h16M14.5 4.5l4 4L9 18H5v-4z";
inline constexpr const char* fileText = "M14 3H6v18h12V7zM14 3v4h4M9 12h6M9 16h6";
inline constexpr const char* award = "M12 15a6 6 0 1 0 0-12 6 6 0 0 0 0 12zM8.5 14 7 21l5-3 5 3-1.5-7";
inline constexpr const char* idCard =
    "M3 5h18v14H3zM9 12a2 2 0 1 0 0-4 2 2 0 0 0 0 4zM5.5 16a3.5 3.5 0 0 1 7 0M15 9h3M15 13h3";
inline constexpr const char* grid = "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z";
inline constexpr const char* wallet = "M3 7h18v13H3zM3 7l13-4v4M16 13.5h2";
inline constexpr const char* receipt = "M6 3h12v18l-3-2-3 2-3-2-3 2zM9 8h6M9 12h6M9 16h3";
inline constexpr const char* list = "M9 6h12M9 12h12M9 18h12M4 6h.01M4 12h.01M4 18h.01";
inline constexpr const char* lock = "M5 11h14v10H5zM8 11V7a4 4 0 0 1 8 0v4";
inline constexpr const char* swap = "M7 4 3 8l4 4M3 8h14M17 12l4 4-4 4M21 16H7";
inline constexpr const char* alert = "M12 3 2 20h20zM12 10v4M12 17h.01";
inline constexpr const char* phone = "M7 2h10v20H7zM11 18h2";
inline constexpr const char* utensils = "M7 3v8M5 3v5a2 2 0 0 0 4 0V3M7 11v10M17 3c-2 2-2 6 0 8v10";
inline constexpr const char* bus =
    "M5 17V6a3 3 0 0 1 3-3h8a3 3 0 0 1 3 3v11zM5 12h14M7 20v-3M17 20v-3M8 15h.01M16 15h.01";
inline constexpr const char* package = "M3 7l9-4 9 4v10l-9 4-9-4zM3 7l9 4 9-4M12 11v10";
inline constexpr const char* clock = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7v5l3 2";
inline constexpr const char* megaphone = "M3 11v3l12 5V6zM15 9a3 3 0 0 1 0 6M6 15l1 5h3l-1-4";
inline constexpr const char* message = "M4 4h16v12H8l-4 4z";
// The steps are relative, so changing one shifts the points after it. In the large star, seven
// steps lead from 12,3 to 10,8 and "z" draws the eighth side.
inline constexpr const char* sparkles =
    "M12 3l2 5 5 2-5 2-2 5-2-5-5-2 5-2zM19 16l1 2 2 1-2 1-1 2-1-2-2-1 2-1z";
inline constexpr const char* briefcase = "M3 8h18v12H3zM9 8V5h6v3M3 13h18";

} // namespace devserver::icons
