/*
 * Follows log messages from the logging calls to their two ends, a capture object and the console
 * handler writing to a file. Both work through Qt's process-wide message handler, so what is
 * installed must be undone in order. Each message has a category standing for its tag, and the
 * bracketed text is put in front only when the line is turned into console form.
 */
#include "ui/runtime/Log.h"

#include "ui/runtime/testing/LogCapture.h"

#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>

using namespace brevaro::runtime;
using brevaro::runtime::testing::LogCapture;

namespace {

// Goes from tag to category name and back again, so a tag whose category is not recognised fails
// here.
TEST(Log, EveryTagHasItsBracketedText) {
    const std::pair<LogTag, const char*> cases[] = {
        {LogTag::Sync, "[Sync]"},       {LogTag::Outbox, "[Outbox]"}, {LogTag::Pull, "[PULL]"},
        {LogTag::Finance, "[Finance]"}, {LogTag::Update, "[Update]"},
    };
    for (const auto& [tag, text] : cases) {
        EXPECT_EQ(tagText(tag), QString::fromLatin1(text));
        LogTag back{};
        ASSERT_TRUE(tagForCategory(logCategory(tag).categoryName(), &back));
        EXPECT_EQ(back, tag);
        EXPECT_EQ(consoleLine(logCategory(tag).categoryName(), QStringLiteral("message")),
                  QString::fromLatin1(text) + QStringLiteral(" message"));
    }
    // A message that already carries its tag is not tagged twice.
    EXPECT_EQ(consoleLine("brevaro.sync", QStringLiteral("[Sync] déjà")), QStringLiteral("[Sync] déjà"));
    // Unknown and null category names are refused, and the output pointer may be null in that
    // case.
    EXPECT_FALSE(tagForCategory("default", nullptr));
    EXPECT_FALSE(tagForCategory(nullptr, nullptr));
}

TEST(Log, CaptureCollectsTaggedLinesInOrder) {
    LogCapture capture;
    logInfo(LogTag::Sync, QStringLiteral("Réseau indisponible. Synchronisation reportée."));
    // noquote() matters: QDebug otherwise puts quotation marks around a QString, and they would
    // end up in the line.
    qCWarning(logOutbox).noquote() << QStringLiteral("3 mutations envoyées");
    logInfo(LogTag::Pull, QStringLiteral("[PULL] classes: 4"));
    qCInfo(logFinance, "carnet %d", 12);
    logWarning(LogTag::Update, QStringLiteral("Signature invalide"));

    EXPECT_EQ(capture.consoleLines(),
              (QStringList{
                  QStringLiteral("[Sync] Réseau indisponible. Synchronisation reportée."),
                  QStringLiteral("[Outbox] 3 mutations envoyées"),
                  QStringLiteral("[PULL] classes: 4"),
                  QStringLiteral("[Finance] carnet 12"),
                  QStringLiteral("[Update] Signature invalide"),
              }));
    EXPECT_TRUE(capture.contains(LogTag::Pull, QStringLiteral("classes: 4")));
    EXPECT_EQ(capture.lines().at(1).type, QtWarningMsg);
    {
        // While the inner capture lives it takes the messages alone; when it goes, the outer one
        // receives again. So "interne" is missing from the outer list and "après" is in it.
        LogCapture inner;
        logInfo(LogTag::Sync, QStringLiteral("interne"));
        EXPECT_EQ(inner.texts(LogTag::Sync), QStringList{QStringLiteral("interne")});
    }
    logInfo(LogTag::Sync, QStringLiteral("après"));
    EXPECT_EQ(capture.texts(LogTag::Sync),
              (QStringList{QStringLiteral("Réseau indisponible. Synchronisation reportée."),
                           QStringLiteral("après")}));
}

TEST(Log, ConsoleHandlerWritesTaggedLinesExactly) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    // Installing a handler is how Qt hands out the current one, so null is installed for a moment
    // and the old handler put straight back.
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);

    installConsoleLog(sink);
    logInfo(LogTag::Sync, QStringLiteral("Réseau indisponible. Synchronisation reportée."));
    qCInfo(logPull).noquote() << "écrit";
    installConsoleLog(sink); // a second install must not loop
    logWarning(LogTag::Finance, QStringLiteral("Reçu REC-1"));
    // The handler writes to sink, so it has to be replaced before the file is closed below.
    qInstallMessageHandler(before);

    std::fflush(sink);
    // A stream that was just written to must be repositioned before it can be read, and reading
    // has to start at the first line.
    std::rewind(sink);
    QByteArray bytes;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        bytes.append(buffer, qsizetype(n));
    std::fclose(sink);
    EXPECT_EQ(QString::fromUtf8(bytes),
              QStringLiteral("[Sync] Réseau indisponible. Synchronisation reportée.\n"
                             "[PULL] écrit\n"
                             "[Finance] Reçu REC-1\n"));
}

} // namespace
