/*
 * Shows a small notice in the bottom right corner of its parent while an update is downloaded and
 * installed without asking the user. The constructor starts UpdateFlow::run() once per process; it
 * checks for an update, calls begin(), forwards download events to apply(), then asks for a
 * restart. Each step changes m_state or the progress and ends in render(), which derives the texts
 * and visibility from those members. A failure after the check leads to the Failed state, whose
 * button opens a download page instead. Services are plain pointers used across suspensions, so
 * they must outlive the flow.
 */
#include "ui/shell/update/UpdateNotice.h"

#include "ui/kit/Icon.h"
#include "ui/kit/Spinner.h"
#include "ui/runtime/Log.h"

#include <QCoroTask>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace brevaro::shell {

namespace {

// Shared by all notices in the process, so mounting a second one does not start a second download.
bool s_started = false;

constexpr int kMargin = 24;

// A cloud with an arrow coming down out of it, 24 x 24, outline.
const char kCloudDownload[] = "M7 17.5h-.5a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 17.6 8.05a4.5 4.5 0 0 1-.1 9.45H17"
                              "M12 11.5v9M9 17.5l3 3 3-3";

// HostError carries its text as a QString; for other exceptions what() is read as UTF-8.
QString errorText(const std::exception& e) {
    if (const auto* host = dynamic_cast<const host::HostError*>(&e))
        return host->message();
    return QString::fromUtf8(e.what());
}

void logFailure(const QString& message) {
    runtime::logWarning(runtime::LogTag::Update,
                        QStringLiteral("Échec de la mise à jour silencieuse : ") + message);
}

} // namespace

// The flow is a free coroutine holding only a guarded pointer to the notice,
// which may be destroyed while a host call is pending.
struct UpdateFlow {
    // Both parameters are by value, so the coroutine frame keeps its own copies while suspended.
    // Every resumption has to test `notice` again before using it.
    static QCoro::Task<> run(QPointer<UpdateNotice> notice, UpdateNotice::Services services) {
        std::optional<host::UpdateInfo> update;
        try {
            update = co_await services.updater->check();
        } catch (const std::exception& e) {
            // A failed check is silent: no notice.
            qCDebug(runtime::logUpdate).noquote() << "Vérification impossible :" << errorText(e);
            co_return;
        }
        if (!update || !notice)
            co_return;
        // Must come before the download: apply() drops events unless the state is Downloading, and
        // begin() sets that state.
        notice->begin(*update);

        QPointer<UpdateNotice> target = notice;
        // The handler owns its own guarded pointer, so an event that arrives after the notice has
        // been destroyed is ignored.
        host::DownloadHandler onEvent = [target](const host::DownloadEvent& event) {
            if (target)
                target->apply(event);
        };
        try {
            co_await services.updater->downloadAndInstall(*update, std::move(onEvent));
        } catch (const std::exception& e) {
            logFailure(errorText(e));
            if (notice)
                notice->setState(UpdateNotice::State::Failed);
            co_return;
        }
        // A notice removed meanwhile means the interface is closing.
        if (!notice)
            co_return;
        // Set here as well, so the values are right even if the updater returned without reporting
        // a Finished event.
        notice->m_progress = 100;
        notice->setState(UpdateNotice::State::Restarting);
        try {
            // Throwing here sends a missing service down the same route as a failed restart: the
            // reason is logged and the manual download is offered.
            if (!services.process)
                throw host::HostError(QStringLiteral("no process service"));
            services.process->restart();
        } catch (const std::exception& e) {
            logFailure(errorText(e));
            if (notice)
                notice->setState(UpdateNotice::State::Failed);
        }
    }
};

// Copies the four service pointers out of the context, which is not kept afterwards.
UpdateNotice::UpdateNotice(const AppContext& context, QString rootAddress, QWidget* parent)
    : UpdateNotice(
          Services{context.host.updater, context.host.appInfo, context.host.opener, context.host.process},
          std::move(rootAddress), parent) {}

UpdateNotice::UpdateNotice(Services services, QString rootAddress, QWidget* parent)
    : QFrame(parent)
    , m_services(services)
    , m_rootAddress(std::move(rootAddress)) {
    setObjectName(QStringLiteral("updateNotice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(360);

    m_icon = new kit::IconView(QString(), 24, this);
    m_icon->setObjectName(QStringLiteral("updateIcon"));
    m_icon->setPathData(QString::fromLatin1(kCloudDownload));
    auto* opacity = new QGraphicsOpacityEffect(m_icon);
    m_icon->setGraphicsEffect(opacity);
    // One cycle fades from 1.0 to 0.35 at 800 ms and back to 1.0 at 1600 ms. Start and end are
    // equal, so the endless loop has no visible jump; render() starts and stops it.
    m_pulse = new QPropertyAnimation(opacity, "opacity", this);
    m_pulse->setDuration(1600);
    m_pulse->setKeyValueAt(0.0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setKeyValueAt(1.0, 1.0);
    m_pulse->setLoopCount(-1);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("updateTitle"));
    m_title->setWordWrap(true);
    m_notesLabel = new QLabel(this);
    m_notesLabel->setObjectName(QStringLiteral("updateNotes"));
    m_notesLabel->setWordWrap(true);

    // Spinner and status text share one widget so that render() can hide both with a single call.
    m_statusRow = new QWidget(this);
    m_spinner = new kit::Spinner(16, m_statusRow);
    m_spinner->setObjectName(QStringLiteral("updateSpinner"));
    m_status = new QLabel(m_statusRow);
    m_status->setObjectName(QStringLiteral("updateStatus"));
    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(m_spinner);
    statusLayout->addWidget(m_status, 1);

    m_failure = new QLabel(
        QStringLiteral("L'installation automatique a échoué. Téléchargez et installez manuellement."), this);
    m_failure->setObjectName(QStringLiteral("updateFailure"));
    m_failure->setWordWrap(true);
    m_manual = new QPushButton(QStringLiteral("Télécharger manuellement"), this);
    m_manual->setObjectName(QStringLiteral("updateManualDownload"));
    m_manual->setAccessibleName(m_manual->text());
    m_manual->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    m_manual->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    connect(m_manual, &QPushButton::clicked, this, &UpdateNotice::openManualDownload);

    auto* header = new QHBoxLayout;
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addLayout(header);
    layout->addWidget(m_notesLabel);
    layout->addWidget(m_statusRow);
    layout->addWidget(m_failure);
    layout->addWidget(m_manual, 0, Qt::AlignLeft);

    // The parent's resize and new children are watched so that eventFilter() can keep the notice
    // in its corner and on top.
    if (parent)
        parent->installEventFilter(this);
    render();

    // Once per process, whichever notice is mounted first.
    if (!s_started && m_services.updater) {
        // Set before the flow starts, since a coroutine runs at once up to its first suspension.
        // That is also why this block comes last: begin() may need the finished widgets. A notice
        // without an updater leaves the flag clear for a later one.
        s_started = true;
        UpdateFlow::run(QPointer<UpdateNotice>(this), m_services);
    }
}

UpdateNotice::~UpdateNotice() = default;

void UpdateNotice::resetStartedFlagForTesting() {
    s_started = false;
}

// The user agent is consulted only if the platform name is empty. Matching is by lower-case
// substring: "macOS" contains "mac" and gives the mac page, while a name with no match, such as
// "ubuntu", gives the windows page.
QString UpdateNotice::manualDownloadPath(const QString& platformName, const QString& userAgent) {
    static const QStringList apple{QStringLiteral("mac"), QStringLiteral("iphone"), QStringLiteral("ipad"),
                                   QStringLiteral("ipod")};
    const QString source = (platformName.isEmpty() ? userAgent : platformName).toLower();
    for (const QString& name : apple)
        if (source.contains(name))
            return QStringLiteral("/telecharger/mac");
    return QStringLiteral("/telecharger/windows");
}

// Resets the counters and enters Downloading. An update without notes gets a general sentence, so
// the notes label is not left blank.
void UpdateNotice::begin(const host::UpdateInfo& update) {
    m_version = update.version;
    m_notes =
        update.body.isEmpty() ? QStringLiteral("Améliorations de performance et corrections") : update.body;
    m_total = 0;
    m_received = 0;
    m_progress = 0;
    setState(State::Downloading);
}

void UpdateNotice::apply(const host::DownloadEvent& event) {
    // Once Finished has moved the state to Installing, late progress events can no longer change
    // the display; the same holds after a failure.
    if (m_state != State::Downloading)
        return;
    switch (event.kind) {
    case host::DownloadEvent::Kind::Started:
        // An unknown length becomes 0, which leaves the percentage at 0 and makes render() show
        // the status without a number.
        m_total = event.contentLength.value_or(0);
        break;
    case host::DownloadEvent::Kind::Progress:
        // chunkLength is the size of one piece, so it is summed. With a total of 2000 and pieces
        // of 500 and 505, 1005 / 2000 is 50.25 and shows as 50. If more arrives than announced,
        // say 2100, the 105 is capped at 100.
        m_received += event.chunkLength;
        if (m_total > 0) {
            const double percent = std::round(double(m_received) / double(m_total) * 100.0);
            m_progress = int(std::min(100.0, percent));
        }
        render();
        qCDebug(runtime::logUpdate).noquote() << "Notice :" << m_status->text();
        break;
    case host::DownloadEvent::Kind::Finished:
        m_progress = 100;
        setState(State::Installing);
        break;
    }
}

// The labels are refreshed before the log line and the signal, so the logged status and what a
// listener reads belong to the new state.
void UpdateNotice::setState(State state) {
    m_state = state;
    render();
    // Lets a test that drives the real program follow the notice.
    qCDebug(runtime::logUpdate).noquote()
        << "Notice :" << QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)))
        << m_status->text();
    emit stateChanged(state);
}

// Rebuilds the whole display from the members and can be called repeatedly; apply() does so for
// each Progress event.
void UpdateNotice::render() {
    const bool failed = m_state == State::Failed;
    m_title->setText(failed ? QStringLiteral("Mise à jour disponible (v%1)").arg(m_version)
                            : QStringLiteral("Mise à jour automatique (v%1)").arg(m_version));
    m_notesLabel->setText(m_notes);
    switch (m_state) {
    case State::Downloading:
        m_status->setText(m_progress > 0
                              ? QStringLiteral("Téléchargement et installation… %1%").arg(m_progress)
                              : QStringLiteral("Téléchargement et installation…"));
        break;
    case State::Installing:
        m_status->setText(QStringLiteral("Installation en cours…"));
        break;
    case State::Restarting:
        m_status->setText(QStringLiteral("Redémarrage de l'application…"));
        break;
    case State::Idle:
    case State::Failed:
        m_status->clear();
        break;
    }
    const bool working =
        m_state == State::Downloading || m_state == State::Installing || m_state == State::Restarting;
    m_statusRow->setVisible(working);
    if (working)
        m_spinner->start();
    else
        m_spinner->stop();
    m_failure->setVisible(failed);
    m_manual->setVisible(failed);
    m_title->setAccessibleName(m_title->text());

    const bool shown = m_state != State::Idle;
    // The pulse covers every state but Idle, including Failed. One that is already running is left
    // alone, so progress events do not disturb it.
    if (shown && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    else if (!shown)
        m_pulse->stop();
    setVisible(shown);
    if (shown) {
        // The order matters: rows shown or hidden above change the height, and place() computes
        // the position from the current size.
        adjustSize();
        place();
        raise();
    }
}

void UpdateNotice::place() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    // In a parent of 1280 x 800, a notice of 360 x 120 goes to x = 1280 - 360 - 24 = 896 and y =
    // 800 - 120 - 24 = 656.
    move(host->width() - width() - kMargin, host->height() - height() - kMargin);
}

bool UpdateNotice::eventFilter(QObject* watched, QEvent* event) {
    // A new child is stacked above its siblings and would cover the notice, hence the raise. The
    // event itself is passed on to the base class.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) && isVisible()) {
        place();
        raise();
    }
    return QFrame::eventFilter(watched, event);
}

void UpdateNotice::openManualDownload() {
    const QString platform = QSysInfo::productType();
    const QString agent = m_services.appInfo ? m_services.appInfo->userAgent() : QString();
    QString root = m_rootAddress;
    // Strips all trailing slashes, because the path added below begins with its own.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QString address = root + manualDownloadPath(platform, agent);
    try {
        // Without an opener the click does nothing. If opening fails, the error is logged and the
        // notice keeps its state, so the button can be pressed again.
        if (m_services.opener)
            m_services.opener->openUrl(address);
    } catch (const std::exception& e) {
        runtime::logWarning(runtime::LogTag::Update, errorText(e));
    }
}

} // namespace brevaro::shell
