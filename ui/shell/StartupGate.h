#pragma once

#include "ui/shell/AppContext.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QStackedWidget>
#include <functional>

namespace brevaro::shell {

// The first thing the window shows: a waiting screen while the local database
// opens, then the sign-in screen or the frame. A database failure is kept and
// shown later by the frame; the application goes on without local data.
class StartupGate final : public QStackedWidget {
    Q_OBJECT
public:
    struct Screens {
        // Read once at construction: a stored session token means the frame.
        std::function<bool()> hasSession;
        // Built once the database step has finished; the gate owns what they return.
        std::function<QWidget*(AppContext&)> signIn;
        std::function<QWidget*(AppContext&, const QString& databaseError)> frame;
    };

    // `waitingScreen` is the one already on screen, taken over so that nothing
    // flickers; without one the gate makes its own.
    StartupGate(AppContext& context, Screens screens, QWidget* waitingScreen = nullptr,
                QWidget* parent = nullptr);
    ~StartupGate() override;

    // Opens the database off the GUI thread so the waiting screen keeps turning.
    void start();

    // Empty while the database opened; otherwise the failure's text.
    const QString& databaseError() const { return m_databaseError; }
    bool isWaiting() const { return currentWidget() == m_waiting; }

    // Called on sign-in and sign-out: replaces the shown screen.
    void showSignIn();
    void showFrame();

signals:
    void databaseStepFinished();

private:
    void onDatabaseStepFinished();
    void replaceContent(QWidget* next);

    AppContext& m_context;
    Screens m_screens;
    QWidget* m_waiting;
    QPointer<QWidget> m_content;
    QFutureWatcher<QString> m_init;
    QString m_databaseError;
    bool m_hadSession = false;
};

} // namespace brevaro::shell
