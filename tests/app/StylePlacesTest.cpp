// Colours and style rules live in the kit and its style sheet: nothing else
// in the interface sets a style sheet or writes a colour by its value.
#include "tests/app/SourceTree.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using brevaro::support::sourceFiles;
using brevaro::support::sourceText;

// A style sheet set in code, a colour written as "#rgb", "#rrggbb" or
// "#aarrggbb", or an RGB value written as a number.
const QRegularExpression styleInCode(QStringLiteral(
    R"re(setStyleSheet\s*\(|#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b|QColor\s*(?:\w+\s*)?[({]\s*0x|qRgba?\s*\(|\b0x[0-9a-fA-F]{8}\b)re"));

QStringList styleOutsideTheKit() {
    QStringList found;
    for (const QString& file : sourceFiles(QStringLiteral("ui"))) {
        if (file.startsWith(QLatin1String("ui/kit/")))
            continue;
        const QStringList lines = sourceText(file).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (styleInCode.match(lines[i]).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(lines[i].trimmed());
    }
    return found;
}

TEST(StylePlaces, NoStyleSheetOrColourValueOutsideTheKit) {
    const QStringList found = styleOutsideTheKit();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(StylePlaces, ThePatternSeesEachWayOfWritingAColour) {
    for (const char* line :
         {R"(w->setStyleSheet(QStringLiteral("color: red;"));)", R"("background: #faf8f4;")",
          R"("color:#fff")", R"(QColor(0x1f, 0x5f, 0x4a))", "const QColor gold(0xb8, 0x89, 0x2f);",
                             "QRgb ink = 0xff10151b;", "qRgb(16, 21, 27)"})
        EXPECT_TRUE(styleInCode.match(QString::fromUtf8(line)).hasMatch()) << line;
    for (const char* line : {"#include \"ui/kit/Colors.h\"", "#define BREVARO_X 1", "#endif",
                             "QColor(kit::color::green)", "setObjectName(QStringLiteral(\"homeCard\"));"})
        EXPECT_FALSE(styleInCode.match(QString::fromUtf8(line)).hasMatch()) << line;
}

} // namespace
