#pragma once

#include "host/api/AppInfo.h"
#include "host/api/Opener.h"
#include "host/api/Process.h"
#include "host/api/Updater.h"
#include "ui/shell/AppContext.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;
class QPropertyAnimation;

namespace brevaro::kit {
class IconView;
class Spinner;
} // namespace brevaro::kit

namespace brevaro::shell {

// The card at the bottom right of its parent that reports the silent update:
// as soon as it is mounted it asks the host for an update and, when there is
// one, downloads, installs and restarts without asking. It shows nothing when
// there is no update or the check fails; when the installation fails it
// offers the manual download page. The flow runs once per process.
class UpdateNotice final : public QFrame {
    Q_OBJECT
public:
    enum class State { Idle, Downloading, Installing, Restarting, Failed };
    Q_ENUM(State)

    struct Services {
        host::Updater* updater = nullptr;
        host::AppInfo* appInfo = nullptr;
        host::Opener* opener = nullptr;
        host::Process* process = nullptr;
    };

    // `rootAddress` is the server's root address (the API base without
    // /api/v1), under which the manual download pages live.
    UpdateNotice(Services services, QString rootAddress, QWidget* parent = nullptr);
    UpdateNotice(const AppContext& context, QString rootAddress, QWidget* parent = nullptr);
    ~UpdateNotice() override;

    State state() const { return m_state; }
    int progress() const { return m_progress; }
    QString version() const { return m_version; }
    QString notes() const { return m_notes; }

    // "/telecharger/mac" when the platform name (or, when there is none, the
    // browser identification text) names an Apple system; "/telecharger/windows" otherwise.
    static QString manualDownloadPath(const QString& platformName, const QString& userAgent);
    // The flow's once-per-process guard, reset between tests.
    static void resetStartedFlagForTesting();

signals:
    void stateChanged(brevaro::shell::UpdateNotice::State state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct UpdateFlow;
    void begin(const host::UpdateInfo& update);
    void apply(const host::DownloadEvent& event);
    void setState(State state);
    void render();
    void place();
    void openManualDownload();

    Services m_services;
    QString m_rootAddress;
    State m_state = State::Idle;
    int m_progress = 0;
    qint64 m_total = 0;
    qint64 m_received = 0;
    QString m_version;
    QString m_notes;

    kit::IconView* m_icon;
    QLabel* m_title;
    QLabel* m_notesLabel;
    QWidget* m_statusRow;
    kit::Spinner* m_spinner;
    QLabel* m_status;
    QLabel* m_failure;
    QPushButton* m_manual;
    QPropertyAnimation* m_pulse;
};

} // namespace brevaro::shell
