/*
 * Turns a fixed table of base names into Qt resource paths in table order, so Lora-Bold becomes
 * :/brevaro/fonts/Lora-Bold.ttf; each entry must match the name of an embedded file exactly.
 */
#include "ui/resources/Resources.h"

namespace brevaro::resources {

QStringList fontFiles() {
    static const char* const names[] = {
        "Manrope-Regular",     "Manrope-Medium",     "Manrope-SemiBold",     "Manrope-Bold",
        "Manrope-ExtraBold",   "Lora-Medium",        "Lora-SemiBold",        "Lora-Bold",
        "IBMPlexMono-Regular", "IBMPlexMono-Medium", "IBMPlexMono-SemiBold", "BrevaroMarks-Regular",
    };
    QStringList files;
    for (const char* name : names)
        files << QStringLiteral(":/brevaro/fonts/%1.ttf").arg(QLatin1String(name));
    return files;
}

} // namespace brevaro::resources
