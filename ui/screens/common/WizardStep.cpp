/*
 * Keeps a wizard's answers as JSON in the session store and runs the steps that read and complete
 * them. Steps share no state object: each builds its own WizardState, and with the same key the
 * store carries the answers across, so what one step merges is seen by the next read() of another.
 * The constructor checks the required answers of a later step, and finish() checks them again
 * before it calls complete().
 */
#include "ui/screens/common/WizardStep.h"

#include "ui/kit/PageHeader.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QJsonDocument>
#include <QTimer>

namespace brevaro::screens::common {

namespace {

// Zero and false count as answers; null, undefined and whitespace-only text do not.
bool blank(const QJsonValue& value) {
    return value.isNull() || value.isUndefined() || (value.isString() && value.toString().trimmed().isEmpty());
}

Screen::Page withStep(Screen::Page page, const WizardStep::Step& step) {
    const QString n = WizardStep::stepText(step.number, step.count);
    // Step 2 of 3 with the default separator turns "Contact" into "Étape 2/3 — Contact".
    page.subtitle = page.subtitle.isEmpty() ? n : n + step.separator + page.subtitle;
    return page;
}

} // namespace

// ---- state ----------------------------------------------------------------

WizardState::WizardState(runtime::KeyValueStore* session, QString key)
    : m_session(session)
    , m_key(std::move(key)) {}

QJsonObject WizardState::read() const {
    if (!m_session)
        return {};
    const std::optional<QString> text = m_session->read(m_key);
    if (!text)
        return {};
    return QJsonDocument::fromJson(text->toUtf8()).object();
}

void WizardState::merge(const QJsonObject& fields) {
    if (!m_session)
        return;
    QJsonObject state = read();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (blank(it.value()))
            state.remove(it.key());
        else
            state.insert(it.key(), it.value());
    }
    m_session->write(m_key, QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
}

void WizardState::clear() {
    if (m_session)
        m_session->remove(m_key);
}

// An empty list of fields gives true, so a step that requires nothing is admitted with an empty
// state.
bool WizardState::holds(const QStringList& fields) const {
    const QJsonObject state = read();
    for (const QString& field : fields) {
        if (blank(state.value(field)))
            return false;
    }
    return true;
}

// ---- step -----------------------------------------------------------------

QString WizardStep::stepText(int number, int count) {
    return QStringLiteral("Étape %1/%2").arg(number).arg(count);
}

// The base reads step before it is moved into m_step. m_state takes its key from m_step, which
// must therefore stay declared before it.
WizardStep::WizardStep(shell::AppContext& context, Page page, Step step, QWidget* parent)
    : Screen(context, withStep(std::move(page), step), parent)
    , m_step(std::move(step))
    , m_state(context.session, m_step.stateKey) {
    if (m_step.number > 1 && !m_state.holds(m_step.requiredFields)) {
        m_admitted = false;
        // Once the frame has finished showing this screen.
        QTimer::singleShot(0, this, [this] { shell::navigateFrom(this, m_step.firstStepAddress, true); });
    }
}

void WizardStep::goTo(const QString& address) {
    shell::navigateFrom(this, address);
}

QCoro::Task<> WizardStep::complete(QJsonObject) {
    co_return;
}

void WizardStep::finishedWith(bool, const QString&) {}

QCoro::Task<> WizardStep::finish() {
    if (m_finishing || !m_state.holds(m_step.requiredFields))
        co_return;
    QPointer<WizardStep> self(this);
    m_finishing = true;
    bool completed = false;
    QString failure;
    try {
        if (!co_await guard(complete(m_state.read())))
            co_return;
        m_state.clear();
        completed = true;
    } catch (const std::exception& error) {
        // guard() lets exceptions through without looking at the screen, hence the check here.
        if (!self)
            co_return;
        failure = QString::fromUtf8(error.what());
    }
    m_finishing = false;
    finishedWith(completed, failure);
    // finishedWith() is overridable and may cause this screen to be destroyed, so the pointer is
    // tested once more.
    if (self)
        emit finished(completed);
}

} // namespace brevaro::screens::common
