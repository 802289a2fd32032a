#pragma once

#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace brevaro::screens::testing {

// Starts the crash helper on the configuration directory (with a mode after
// the seed, if any), waits until it records, lets it run for a random moment
// and kills it with SIGKILL: no handler, no flush, no clean close. Callers
// stop on ::testing::Test::HasFatalFailure().
inline void killWhileRecording(const QString& dir, QRandomGenerator& random, const QStringList& mode = {}) {
    QProcess helper;
    helper.setProgram(QStringLiteral(BREVARO_CRASH_HELPER));
    helper.setArguments(QStringList{dir, QString::number(random.generate())} + mode);
    helper.start();
    ASSERT_TRUE(helper.waitForStarted(20000));
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += helper.readAllStandardOutput();
            return out.contains("ready");
        },
        30000))
        << helper.readAllStandardError().toStdString();
    QTest::qWait(int(random.bounded(20, 300)));
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished(20000));
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
}

} // namespace brevaro::screens::testing
