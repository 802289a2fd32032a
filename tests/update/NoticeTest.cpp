#include "ui/shell/update/UpdateNotice.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using brevaro::host::DownloadEvent;
using brevaro::host::DownloadHandler;
using brevaro::host::HostError;
using brevaro::host::UpdateInfo;
using brevaro::shell::UpdateNotice;
using State = brevaro::shell::UpdateNotice::State;

namespace {

// An updater driven by the test: the check answers at once; the download
// waits until the test sends events and then ends it.
class ScriptedUpdater final : public QObject, public brevaro::host::Updater {
    Q_OBJECT
public:
    // What check() will answer, with no value meaning no update. It has to be set before mount(),
    // which already lets the check run.
    std::optional<UpdateInfo> found;
    std::optional<QString> checkFailure;
    int checks = 0;
    int installs = 0;
    DownloadHandler handler;
    std::optional<QString> installFailure;

    // Contains co_return, so the body is a coroutine: the exception is stored in the task and
    // reaches the notice when it awaits the result. A set checkFailure wins over found.
    QCoro::Task<std::optional<UpdateInfo>> check() override {
        ++checks;
        if (checkFailure)
            throw HostError(*checkFailure);
        co_return found;
    }
    QCoro::Task<QString> download(UpdateInfo, DownloadHandler) override { co_return QString(); }
    QCoro::Task<void> install(UpdateInfo, QString) override { co_return; }
    // Counter and handler are set before the wait, so both are ready once mount() returns. The
    // failure is read after the wait, which lets finish() decide the outcome at the last moment.
    QCoro::Task<void> downloadAndInstall(UpdateInfo, DownloadHandler onEvent) override {
        ++installs;
        handler = std::move(onEvent);
        // Suspends until released() is emitted. A signal emitted before this point is lost, so the
        // test must let the install start first.
        co_await qCoro(this, &ScriptedUpdater::released);
        if (installFailure)
            throw HostError(*installFailure);
    }

    // Calls the handler directly, without the event loop, so the notice can be checked right after
    // it returns. It needs an install that has already started.
    void send(DownloadEvent::Kind kind, std::optional<qint64> length = {}, qint64 chunk = 0) {
        DownloadEvent e;
        e.kind = kind;
        e.contentLength = length;
        e.chunkLength = chunk;
        handler(e);
    }
    void finish(std::optional<QString> failure = {}) {
        // Must precede the signal, because the resumed coroutine reads this value.
        installFailure = std::move(failure);
        emit released();
        // The waiting coroutine resumes from the event loop.
        QCoreApplication::processEvents();
        // A second pass gives anything queued while the coroutine resumed its turn, such as the
        // notice's own continuation.
        QCoreApplication::processEvents();
    }

signals:
    void released();
};

// Counts restarts instead of performing them. The count goes up before the throw, so a failed
// attempt is recorded too.
struct RecordingProcess final : brevaro::host::Process {
    int restarts = 0;
    std::optional<QString> restartFailure; // the new program could not start
    void restart() override {
        ++restarts;
        if (restartFailure)
            throw HostError(*restartFailure);
    }
    void exit(int) override {}
};

// Records addresses, so that clicking the button opens no browser.
struct RecordingOpener final : brevaro::host::Opener {
    QStringList opened;
    void openUrl(const QString& address) override { opened << address; }
    void revealItemInDir(const QString&) override {}
};

struct FixedAppInfo final : brevaro::host::AppInfo {
    QString version() const override { return "1.2.10"; }
    QString name() const override { return "Brevaro Desktop"; }
    QString identifier() const override { return "com.brevaro.desktop"; }
    QString frameworkVersion() const override { return "6.4"; }
    QString bundleType() const override { return "directory"; }
    QString userAgent() const override { return "Mozilla/5.0 (X11; Linux x86_64)"; }
};

class Notice : public ::testing::Test {
protected:
    void SetUp() override {
        UpdateNotice::resetStartedFlagForTesting();
        m_window.resize(1280, 800);
        // isVisible() is true only when the parents are shown too, so with a hidden window every
        // visibility check here would come out false.
        m_window.show();
    }

    // The caller deletes the notice, usually through a unique_ptr. It is also a child of m_window,
    // and deleting it first takes it off the parent's list. The event loop pass carries the flow
    // through the check and up to the waiting install.
    UpdateNotice* mount() {
        auto* n =
            new UpdateNotice({&m_updater, &m_info, &m_opener, &m_process}, "http://srv.example/", &m_window);
        QCoreApplication::processEvents();
        return n;
    }
    // The object name must belong to an existing label, since the result is used without a check.
    static QString text(UpdateNotice* n, const char* name) {
        return n->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static bool shown(UpdateNotice* n, const char* name) {
        return n->findChild<QWidget*>(QString::fromLatin1(name))->isVisible();
    }

    UpdateInfo update(const QString& notes = "Nouvelles fiches") {
        UpdateInfo u;
        u.rid = "r1";
        u.currentVersion = "1.2.10";
        u.version = "1.2.11";
        u.body = notes;
        return u;
    }

    QWidget m_window;
    ScriptedUpdater m_updater;
    RecordingProcess m_process;
    RecordingOpener m_opener;
    FixedAppInfo m_info;
};

TEST_F(Notice, NothingIsShownWithoutAnUpdateOrWhenTheCheckFails) {
    for (const bool fails : {false, true}) {
        // Without this the second round would skip its check, and the total of two below would not
        // be reached.
        UpdateNotice::resetStartedFlagForTesting();
        if (fails)
            m_updater.checkFailure = "network down";
        std::unique_ptr<UpdateNotice> n(mount());
        EXPECT_EQ(n->state(), State::Idle);
        EXPECT_FALSE(n->isVisible());
        EXPECT_EQ(m_updater.installs, 0);
    }
    EXPECT_EQ(m_updater.checks, 2);
}

TEST_F(Notice, ProgressRestartAndTexts) {
    m_updater.found = update();
    std::unique_ptr<UpdateNotice> n(mount());
    // The install begins during mount(), with no click or confirmation in between.
    ASSERT_EQ(m_updater.installs, 1); // at once, without asking
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->state(), State::Downloading);
    EXPECT_EQ(text(n.get(), "updateTitle"), "Mise à jour automatique (v1.2.11)");
    EXPECT_EQ(text(n.get(), "updateNotes"), "Nouvelles fiches");
    EXPECT_EQ(text(n.get(), "updateStatus"), "Téléchargement et installation…");
    EXPECT_FALSE(shown(n.get(), "updateManualDownload"));

    m_updater.send(DownloadEvent::Kind::Started, 1000);
    // Percentages come from the running sum, rounded to the nearest whole number: 333 of 1000
    // gives 33, 666 gives 67 and 996 gives 100. The last step brings the sum to 1496, which stays
    // capped at 100.
    struct Step {
        qint64 chunk;
        int percent;
    } steps[] = {{333, 33}, {333, 67}, {330, 100}, {500, 100}};
    for (const Step& s : steps) {
        m_updater.send(DownloadEvent::Kind::Progress, {}, s.chunk);
        EXPECT_EQ(n->progress(), s.percent);
        EXPECT_EQ(n->state(), State::Downloading);
        EXPECT_EQ(text(n.get(), "updateStatus"),
                  QStringLiteral("Téléchargement et installation… %1%").arg(s.percent));
    }

    m_updater.send(DownloadEvent::Kind::Finished);
    EXPECT_EQ(n->state(), State::Installing);
    EXPECT_EQ(text(n.get(), "updateStatus"), "Installation en cours…");
    // The end of the download is not the end of the install: the restart must wait until
    // downloadAndInstall() has completed.
    EXPECT_EQ(m_process.restarts, 0);

    m_updater.finish();
    EXPECT_EQ(n->state(), State::Restarting);
    EXPECT_EQ(n->progress(), 100);
    EXPECT_EQ(text(n.get(), "updateStatus"), "Redémarrage de l'application…");
    EXPECT_EQ(m_process.restarts, 1);
}

TEST_F(Notice, UnknownTotalShowsNoPercentage) {
    m_updater.found = update("");
    std::unique_ptr<UpdateNotice> n(mount());
    EXPECT_EQ(text(n.get(), "updateNotes"), "Améliorations de performance et corrections");
    m_updater.send(DownloadEvent::Kind::Started, std::nullopt);
    m_updater.send(DownloadEvent::Kind::Progress, {}, 4096);
    // With no total there is nothing to divide by, so progress stays at 0 however many bytes
    // arrive, and Finished alone moves it to 100.
    EXPECT_EQ(n->progress(), 0);
    EXPECT_EQ(text(n.get(), "updateStatus"), "Téléchargement et installation…");
    m_updater.send(DownloadEvent::Kind::Finished);
    EXPECT_EQ(n->progress(), 100);
    m_updater.finish();
}

TEST_F(Notice, FailureIsLoggedAndOffersTheManualDownload) {
    m_updater.found = update();
    std::unique_ptr<UpdateNotice> n(mount());
    m_updater.send(DownloadEvent::Kind::Started, 10);

    QString logged;
    // Qt takes a plain function pointer as message handler, so the lambda may not capture. A
    // static pointer gives it access to the local string instead.
    static QString* sink = nullptr;
    sink = &logged;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { *sink += m + "\n"; });
    m_updater.finish("the signature does not match the downloaded package");
    // Put back before the test returns, since the sink points at a local variable.
    qInstallMessageHandler(previous);

    EXPECT_EQ(n->state(), State::Failed);
    EXPECT_EQ(m_process.restarts, 0);
    EXPECT_TRUE(logged.contains("Échec de la mise à jour silencieuse : the signature does not match"))
        << logged.toStdString();
    EXPECT_EQ(text(n.get(), "updateTitle"), "Mise à jour disponible (v1.2.11)");
    EXPECT_EQ(text(n.get(), "updateFailure"),
              "L'installation automatique a échoué. Téléchargez et installez manuellement.");
    EXPECT_FALSE(shown(n.get(), "updateStatus"));
    auto* button = n->findChild<QPushButton*>("updateManualDownload");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Télécharger manuellement");
    // The base address ends with a slash and the page path starts with one; the opened address
    // must have a single slash between them.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(m_opener.opened.size(), 1);
#if defined(Q_OS_MACOS)
    EXPECT_EQ(m_opener.opened.first(), "http://srv.example/telecharger/mac");
#else
    EXPECT_EQ(m_opener.opened.first(), "http://srv.example/telecharger/windows");
#endif
    // Final for this run: later events change nothing.
    m_updater.send(DownloadEvent::Kind::Finished);
    EXPECT_EQ(n->state(), State::Failed);
}

// The install succeeds and the restart is tried once, but its failure must lead to the same final
// notice as a failed install.
TEST_F(Notice, RestartThatCannotStartEndsOnTheFailedNotice) {
    m_updater.found = update();
    m_process.restartFailure = "the new version could not be started";
    std::unique_ptr<UpdateNotice> n(mount());
    m_updater.send(DownloadEvent::Kind::Finished);
    m_updater.finish();
    EXPECT_EQ(m_process.restarts, 1);
    EXPECT_EQ(n->state(), State::Failed);
    EXPECT_EQ(text(n.get(), "updateTitle"), "Mise à jour disponible (v1.2.11)");
    EXPECT_TRUE(shown(n.get(), "updateManualDownload"));
}

TEST_F(Notice, FlowRunsOncePerProcessEvenWhenMountedTwice) {
    m_updater.found = update();
    std::unique_ptr<UpdateNotice> first(mount());
    // Both notices exist at the same time and share the started flag. The second does no check,
    // stays idle and adds no restart.
    std::unique_ptr<UpdateNotice> second(mount());
    EXPECT_EQ(m_updater.checks, 1);
    EXPECT_EQ(m_updater.installs, 1);
    EXPECT_EQ(second->state(), State::Idle);
    m_updater.finish();
    EXPECT_EQ(m_process.restarts, 1);
}

TEST_F(Notice, RemovedNoticeIgnoresLaterEvents) {
    m_updater.found = update();
    auto* n = mount();
    QPointer<UpdateNotice> guard(n);
    // Deleted while the install is still waiting. The updater keeps the handler and the coroutine,
    // so the events sent below arrive after the widget is gone and must do nothing.
    delete n;
    m_updater.send(DownloadEvent::Kind::Started, 100);
    m_updater.send(DownloadEvent::Kind::Progress, {}, 50);
    m_updater.finish();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(m_process.restarts, 0); // the interface is closing
}

// The platform name is matched without regard to case and takes precedence: "debian" gets the
// other page although its agent mentions Macintosh. The agent decides where no platform is given.
TEST(ManualDownload, ApplePlatformsGetTheMacPage) {
    struct Row {
        const char* platform;
        const char* agent;
        const char* page;
    } rows[] = {
        {"macos", "", "/telecharger/mac"},
        {"MacIntel", "", "/telecharger/mac"},
        {"iPhone", "", "/telecharger/mac"},
        {"ipad", "", "/telecharger/mac"},
        {"IPOD", "", "/telecharger/mac"},
        {"debian", "Mozilla/5.0 (Macintosh; Intel Mac OS X)", "/telecharger/windows"},
        {"", "Mozilla/5.0 (Macintosh; Intel Mac OS X)", "/telecharger/mac"},
        {"", "Mozilla/5.0 (X11; Linux x86_64)", "/telecharger/windows"},
        {"windows", "", "/telecharger/windows"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UpdateNotice::manualDownloadPath(r.platform, r.agent), r.page)
            << r.platform << " / " << r.agent;
}

} // namespace

#include "NoticeTest.moc"
