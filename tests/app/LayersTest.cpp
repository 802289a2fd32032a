// Reads the includes of every source file and fails when one points against
// the layers. A structure check: which folder may include which.
#include "tests/app/SourceTree.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using brevaro::support::sourceFiles;
using brevaro::support::sourceText;

// The allowed directions. A file may include files of its own layer and of
// every layer below it, never above. The longest matching folder names the
// layer of a path.
struct Layer {
    int rank;
    QStringList folders;
};
const QList<Layer> layers = {
    {0, {"host/api"}},
    {1, {"ui/runtime", "ui/kit", "ui/resources"}},
    {2, {"ui/store"}},
    {3, {"ui/sync"}},
    {4, {"ui/shell"}},
    {5, {"ui/screens", "ui/sync/screens"}},
    {6, {"ui/app"}},
    // The host: the database bridge, updates, and the module that builds the application.
    {7, {"host"}},
};

// The executable paints its waiting screen before the application module is
// loaded: apart from the host itself, that screen and the colours it stands on
// are all it may include. The one exception to the layers.
const QStringList executableFiles = {"host/main.cpp", "host/MainWindow.h", "host/MainWindow.cpp"};
const QStringList executableMayInclude = {"host/", "ui/shell/waiting/", "ui/kit/Colors.h"};

int rankOf(const QString& path) {
    int rank = -1;
    qsizetype longest = 0;
    for (const Layer& layer : layers)
        for (const QString& folder : layer.folders)
            if (path.startsWith(folder + QLatin1Char('/')) && folder.size() > longest) {
                longest = folder.size();
                rank = layer.rank;
            }
    return rank;
}

QStringList projectIncludes(const QString& file) {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"((?:ui|host)/[^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QStringList out;
    for (auto m = include.globalMatch(sourceText(file)); m.hasNext();)
        out << m.next().captured(1);
    return out;
}

// "file → include" for every include that points against the layers.
QStringList violations() {
    QStringList found;
    for (const QString& file : sourceFiles(QStringLiteral("ui")) + sourceFiles(QStringLiteral("host"))) {
        const bool executable = executableFiles.contains(file);
        const int rank = rankOf(file);
        for (const QString& included : projectIncludes(file)) {
            const bool allowed = executable
                                     ? std::any_of(executableMayInclude.begin(), executableMayInclude.end(),
                                                   [&](const QString& p) { return included.startsWith(p); })
                                     : rankOf(included) <= rank;
            if (!allowed)
                found << file + QStringLiteral(" → ") + included;
        }
    }
    return found;
}

TEST(Layers, EveryFileOfTheTreeHasALayer) {
    QStringList unplaced;
    for (const QString& file : sourceFiles(QStringLiteral("ui")) + sourceFiles(QStringLiteral("host")))
        if (rankOf(file) < 0)
            unplaced << file;
    EXPECT_TRUE(unplaced.isEmpty()) << unplaced.join(QLatin1Char('\n')).toStdString();
    // The walk sees the tree: a wrong source folder would pass every check.
    EXPECT_TRUE(sourceFiles(QStringLiteral("ui/shell")).contains(QStringLiteral("ui/shell/frame/Frame.cpp")));
}

TEST(Layers, NoIncludePointsAgainstTheLayers) {
    const QStringList found = violations();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(Layers, TheRuleSeesAnIncludeAgainstTheLayers) {
    // The check itself: a screen may use the shell, the shell no screen, the
    // interface no host service beyond its interfaces.
    EXPECT_LE(rankOf("ui/shell/frame/Frame.h"), rankOf("ui/screens/school/RollCallScreens.cpp"));
    EXPECT_GT(rankOf("ui/screens/school/RollCallScreens.h"), rankOf("ui/shell/frame/Frame.cpp"));
    EXPECT_GT(rankOf("ui/sync/screens/SyncStatusScreen.h"), rankOf("ui/shell/frame/Frame.cpp"));
    EXPECT_GT(rankOf("ui/app/Application.h"), rankOf("ui/screens/finance/CashDeskScreen.cpp"));
    EXPECT_GT(rankOf("host/database/SqliteBridge.h"), rankOf("ui/app/Application.cpp"));
    EXPECT_LT(rankOf("host/api/HostServices.h"), rankOf("ui/runtime/Log.cpp"));
}

} // namespace
