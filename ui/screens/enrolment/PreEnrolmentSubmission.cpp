/*
 * Ends the family pre-enrolment: one screen takes the password and submits the file, the other
 * shows what became of it. FamilyAccessStep asks the server whether the parent's account exists,
 * then submit() posts the file when online or queues it when offline. Either way it clears the
 * wizard state, writes a record under kFollowUpKey and moves to the follow-up address.
 * PreEnrolmentFollowUp reads that record once, at construction, and derives its lines and the Wave
 * button from it. The network calls are coroutines that may resume after their screen is
 * destroyed, so each one tests a QPointer before it touches a member again.
 */
#include "ui/screens/enrolment/PreEnrolmentSubmission.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Form.h"
#include "ui/kit/SaveButton.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/screens/enrolment/PreEnrolmentStore.h"
#include "ui/screens/enrolment/PreEnrolmentWizard.h"
#include "ui/screens/enrolment/StepParts.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace brevaro::screens::enrolment {

namespace {

// A null session, a missing key and a text that is not a JSON object all give an empty record,
// which the follow-up screen takes as nothing to show.
QJsonObject readRecord(runtime::KeyValueStore* session) {
    const std::optional<QString> text = session ? session->read(kFollowUpKey) : std::nullopt;
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

// Takes the whole record, not a change to it: a caller that adds one field must pass the others
// along. With a null session nothing is kept.
void writeRecord(runtime::KeyValueStore* session, const QJsonObject& record) {
    if (session)
        session->write(kFollowUpKey, QString::fromUtf8(runtime::toJsonText(record)));
}

QLabel* note(const QString& text) {
    QLabel* label = kit::plainLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- step 7 -----------------------------------------------------------------

FamilyAccessStep::FamilyAccessStep(shell::AppContext& context, QWidget* parent)
    : WizardStep(context, {.title = FamilyStep::kTitle, .subtitle = QStringLiteral("Créer l'accès famille")},
                 {.number = 7,
                  .count = FamilyStep::kStepCount,
                  .stateKey = kPreEnrolmentStateKey,
                  .firstStepAddress = FamilyStep::addresses().first(),
                  .requiredFields = {}},
                 parent) {
    auto* card = new kit::Card;
    m_back = kit::makeButton(QStringLiteral("← Compléments"), kit::ButtonKind::Ghost);
    m_back->setAccessibleName(QStringLiteral("Retour à l'étape 6"));
    // The address list counts from 0, so index 5 is step 6.
    connect(m_back, &QPushButton::clicked, this, [this] { goTo(FamilyStep::addresses().at(5)); });
    card->addWidget(m_back);
    m_error = makeErrorLine();
    card->addWidget(m_error);
    m_offline = note(kOfflineNotice);
    card->addWidget(m_offline);
    // Left empty here; setExisting() gives it its text.
    m_intro = note({});
    card->addWidget(m_intro);

    auto* form = new kit::Form;
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Mot de passe"), m_password, true);
    m_confirmation = new QLineEdit;
    m_confirmation->setEchoMode(QLineEdit::Password);
    // The row is kept, and not only the field, because setExisting() hides label and field
    // together.
    m_confirmationRow = form->addRow(QStringLiteral("Confirmer le mot de passe"), m_confirmation, true);
    m_submit = new kit::SaveButton(QStringLiteral("Enregistrer le dossier"), QStringLiteral("Envoi…"));
    m_submit->setSave([this] { return submit(); });
    form->setSubmitButton(m_submit);
    card->addWidget(form);
    body()->addWidget(card);
    body()->addStretch(1);

    // The form starts as that of a new account and changes only if the server reports an existing
    // one. Both calls use widgets made above, so they must stay after them.
    setExisting(false);
    showOnline(isOnline());
    // The account is looked up by the phone number stored at step 5. Offline, without a number or
    // without an API client there is nothing to ask, so the check counts as finished at once.
    const QString telephone = state().read().value(QStringLiteral("telephone_parent")).toString();
    if (isOnline() && !telephone.isEmpty() && context.api)
        checkAccount(telephone);
    else
        m_checked = true;
}

// Runs on after the constructor has returned. The number is taken by value because a reference to
// the constructor's local would dangle once the coroutine is suspended.
QCoro::Task<> FamilyAccessStep::checkAccount(QString telephone) {
    // Becomes null when the screen is destroyed during the request; `this` alone could not tell.
    QPointer<FamilyAccessStep> self(this);
    try {
        // Started outside the co_await: GCC 12 mishandles temporaries in its operand.
        auto asking = context().api->post(QStringLiteral("/auth/famille/compte-existant"),
                                          QJsonObject{{QStringLiteral("telephone_parent"), telephone}});
        const QJsonValue answer = co_await std::move(asking);
        if (!self)
            co_return;
        // Only a boolean true switches the form. A missing level of the answer reads as false and
        // leaves the new-account form in place.
        if (answer.toObject()
                .value(QStringLiteral("data"))
                .toObject()
                .value(QStringLiteral("compte_existant"))
                .toBool())
            setExisting(true);
    } catch (const std::exception&) {
        // The new-account form stays.
        if (!self)
            co_return;
    }
    // Reached after an answer and after a failure alike: it says the check is over, not that it
    // succeeded.
    m_checked = true;
}

// Sets the rule submit() follows as well as the look: with an existing account there is no
// confirmation to type and no minimum length to meet.
void FamilyAccessStep::setExisting(bool existing) {
    m_existing = existing;
    m_intro->setText(existing
                         ? QStringLiteral("Compte parent existant — saisissez le mot de passe du parent.")
                         : QStringLiteral("Créez le mot de passe du compte parent."));
    m_confirmationRow->setVisible(!existing);
    // Follows the visibility, so that a hidden row is not left marked as required.
    m_confirmationRow->setRequired(!existing);
}

void FamilyAccessStep::showOnline(bool online) {
    m_offline->setVisible(!online);
    kit::setButtonText(m_submit, online ? QStringLiteral("Enregistrer le dossier")
                                        : QStringLiteral("Enregistrer hors-ligne"));
}

void FamilyAccessStep::networkChanged(bool online) {
    // While a save runs the button belongs to it, and showOnline() would overwrite its text.
    if (!m_submit->isSaving())
        showOnline(online);
}

bool FamilyAccessStep::offlineNoticeShown() const {
    // isHidden() reports what setVisible() was told. isVisible() would also be false while the
    // screen itself is not yet shown.
    return !m_offline->isHidden();
}

bool FamilyAccessStep::confirmationShown() const {
    return !m_confirmationRow->isHidden();
}

QString FamilyAccessStep::errorText() const {
    return errorLineText(m_error);
}

// Checks the password, then the stored answers, and only then sends or queues. The passwords are
// read from the fields here and are not put in the wizard state or in the follow-up record.
// Failures after the checks end in the catch below, with the message shown on this screen.
QCoro::Task<> FamilyAccessStep::submit() {
    setErrorLine(m_error, {});
    const QString password = m_password->text();
    // The payload carries a confirmation in both cases; for an existing account the row is hidden,
    // so the password itself stands in for it.
    const QString confirmation = m_existing ? password : m_confirmation->text();
    if (!m_existing) {
        // Applies to a new account only: 7 characters are refused, 8 go on. An existing password
        // is left for the server to judge.
        if (password.size() < 8) {
            setErrorLine(m_error, kTooShort);
            co_return;
        }
        if (password != confirmation) {
            setErrorLine(m_error, kMismatch);
            co_return;
        }
    }
    // What is stored now counts: an emptied or partial wizard sends nothing.
    const QJsonObject answers = state().read();
    // The step counts from 1 and the addresses from 0: a missing niveau_id gives step 3, index 2,
    // and opens the level step.
    if (const int step = firstIncompleteStep(answers)) {
        goTo(FamilyStep::addresses().at(step - 1));
        co_return;
    }
    const QJsonObject payload = submissionPayload(answers, password, confirmation);
    const QString telephone = answers.value(QStringLiteral("telephone_parent")).toString();
    QPointer<FamilyAccessStep> self(this);
    try {
        // The network is tested at the moment of sending, whatever text the button showed when it
        // was pressed.
        if (!isOnline()) {
            if (!context().sync)
                throw std::runtime_error("moteur de synchronisation indisponible");
            // Queued before the state is cleared: if this throws, nothing was written and the
            // family's answers are still there for another try.
            queuePreEnrolment(*context().sync, payload);
            state().clear();
            // This record has no preinscription_id and no numero_dossier, since those come from
            // the server's answer. The waiting state goes both in the record and in the address
            // below.
            writeRecord(context().session, {{QStringLiteral("pending_sync"), true},
                                            {QStringLiteral("telephone_parent"), telephone}});
            goTo(kFollowUpAddress + QStringLiteral("?pending=1"));
            co_return;
        }
        auto sending = context().api->post(QStringLiteral("/auth/famille/inscrire"), payload);
        const QJsonValue answer = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject data = answer.toObject().value(QStringLiteral("data")).toObject();
        const QJsonObject file = data.value(QStringLiteral("preinscription")).toObject();
        // Cleared only once the server has answered. A refused or failed request jumps to the
        // catch with the state untouched, so the file can be submitted again.
        state().clear();
        // Values the answer lacks are Undefined, and QJsonObject leaves such keys out, so the
        // follow-up screen reads them as empty. The phone number is kept because a later request
        // for a Wave link sends it.
        writeRecord(context().session,
                    {{QStringLiteral("preinscription_id"), file.value(QStringLiteral("id"))},
                     {QStringLiteral("numero_dossier"), file.value(QStringLiteral("numero_dossier"))},
                     {QStringLiteral("facturation"), data.value(QStringLiteral("facturation"))},
                     {QStringLiteral("wave_url"), data.value(QStringLiteral("wave_url"))},
                     {QStringLiteral("school_relation"), file.value(QStringLiteral("school_relation"))},
                     {QStringLiteral("options_paiement"), data.value(QStringLiteral("options_paiement"))},
                     {QStringLiteral("telephone_parent"), telephone}});
        // The file is already with the server here. Without this inner try, a failed deletion of
        // the draft would reach the outer catch, show the submission as failed and skip the move
        // to the follow-up screen.
        try {
            PreEnrolmentStore(*context().db).deleteDraft();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Erreur brouillon préinscription:" << e.what();
        }
        goTo(kFollowUpAddress);
    } catch (const std::exception& e) {
        // An exception from the awaited request also surfaces after a suspension, so the screen
        // may be gone here too.
        if (!self)
            co_return;
        qWarning().noquote() << "Erreur soumission préinscription:" << e.what();
        setErrorLine(m_error, failureText(e, kFailed));
    }
}

// ---- follow-up --------------------------------------------------------------

PreEnrolmentFollowUp::PreEnrolmentFollowUp(shell::AppContext& context, bool pendingQuery, QWidget* parent)
    : Screen(context, {.title = QStringLiteral("Suivi préinscription")}, parent)
    , m_record(readRecord(context.session)) {
    // With neither a record nor a pending file the screen has nothing to show and returns to step
    // 1. Construction still goes on to the end, so the members are set when the timer fires.
    if (m_record.isEmpty() && !pendingQuery) {
        // Once the frame has finished showing this screen.
        QTimer::singleShot(0, this,
                           [this] { shell::navigateFrom(this, FamilyStep::addresses().first(), true); });
    }
    // Either source is enough, so a file announced as pending by the caller shows as such even
    // when no record could be read.
    m_pending = pendingQuery || m_record.value(QStringLiteral("pending_sync")).toBool();

    auto* card = new kit::Card;
    // Holds the text lines and nothing else, because texts() lists its direct children.
    m_lines = new QWidget;
    auto* lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    const auto line = [lines](const QString& text) {
        QLabel* label = note(text);
        lines->addWidget(label);
        return label;
    };
    if (m_pending) {
        auto* box = new kit::Banner;
        box->showWarning(QStringLiteral("Dossier en attente de synchronisation"));
        lines->addWidget(box);
        line(QStringLiteral(
            "Reconnectez-vous et synchronisez pour obtenir le numéro de dossier et le lien Wave."));
    } else {
        line(QStringLiteral("Numéro de dossier"));
        const QString number = runtime::idTextOrEmpty(m_record.value(QStringLiteral("numero_dossier")));
        // A record without a number still shows its line, as a dash.
        line(number.isEmpty() ? QStringLiteral("—") : number);
        const QJsonObject billing = m_record.value(QStringLiteral("facturation")).toObject();
        if (!billing.isEmpty()) {
            const QString label = billing.value(QStringLiteral("libelle_inscription")).toString();
            if (!label.isEmpty())
                line(label);
            const auto amount = [&](const char* key, const QString& name) {
                const QJsonValue v = billing.value(QLatin1String(key));
                // Only a JSON number gives a line, so an absent or null amount is left out instead
                // of appearing as 0 F. The cast drops any fraction: 25000.75 is shown from 25000.
                if (v.isDouble())
                    line(name + runtime::formatNumber(qint64(v.toDouble())) + QStringLiteral(" F"));
            };
            amount("montant_inscription", QStringLiteral("Inscription : "));
            amount("montant_scolarite", QStringLiteral("Scolarité : "));
        }
    }
    // Tested outside the branches above. The same value hides the Wave button in updateWave(), and
    // this line gives the family the reason.
    if (m_record.value(QStringLiteral("school_relation")).toString() == QLatin1String("pending"))
        line(QStringLiteral("L'école doit confirmer le rattachement avant tout paiement en ligne."));
    card->addWidget(m_lines);
    m_error = makeErrorLine();
    card->addWidget(m_error);
    m_wave = kit::makeButton(QStringLiteral("Payer avec Wave"), kit::ButtonKind::Primary);
    connect(m_wave, &QPushButton::clicked, this, [this] { payWithWave(); });
    card->addWidget(m_wave);
    m_onlineNeeded = note(QStringLiteral("Connexion requise pour le paiement Wave."));
    card->addWidget(m_onlineNeeded);
    m_new = kit::makeButton(QStringLiteral("Nouvelle préinscription"), kit::ButtonKind::Ghost);
    connect(m_new, &QPushButton::clicked, this,
            [this] { shell::navigateFrom(this, FamilyStep::addresses().first()); });
    card->addWidget(m_new);
    body()->addWidget(card);
    body()->addStretch(1);
    // Comes last because it sets the visibility of the button and the note created above.
    updateWave();
}

// Recomputes the Wave part from the record and the current network state; it runs at construction
// and at each network change.
void PreEnrolmentFollowUp::updateWave() {
    const bool online = isOnline();
    const bool relationPending =
        m_record.value(QStringLiteral("school_relation")).toString() == QLatin1String("pending");
    const bool waveOn = m_record.value(QStringLiteral("options_paiement"))
                            .toObject()
                            .value(QStringLiteral("wave_actif"))
                            .toBool();
    const bool urlKnown = !m_record.value(QStringLiteral("wave_url")).toString().isEmpty();
    // Either an active Wave option or a known link is enough. With wave_actif true and no wave_url
    // the button still shows, and payWithWave() asks for a link on the first click. A school
    // relation still pending hides it in both cases.
    m_wave->setVisible(online && !m_pending && !relationPending && (waveOn || urlKnown));
    m_onlineNeeded->setVisible(!online && !m_pending);
}

void PreEnrolmentFollowUp::networkChanged(bool) {
    // The argument is ignored because updateWave() reads isOnline() itself.
    updateWave();
}

bool PreEnrolmentFollowUp::waveShown() const {
    return !m_wave->isHidden();
}

QString PreEnrolmentFollowUp::errorText() const {
    return errorLineText(m_error);
}

QStringList PreEnrolmentFollowUp::texts() const {
    QStringList out;
    // Direct children only, so that labels inside a banner are not listed a second time. Children
    // come in the order they were added, which is the order of the layout.
    for (QWidget* w : m_lines->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        else if (auto* box = qobject_cast<kit::Banner*>(w))
            out << box->text();
    }
    return out;
}

// Absorbs its own failures: a missing opener and a refused link both end as the same line on the
// screen, so callers need no handling of their own.
void PreEnrolmentFollowUp::openWave(const QString& url) {
    try {
        if (!context().host.opener)
            throw std::runtime_error("ouverture de liens indisponible");
        context().host.opener->openUrl(url);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Lien Wave refusé:" << e.what();
        setErrorLine(m_error, kWaveUnavailable);
    }
}

// Tries the cheapest way first: a link already in the record is opened without a request, and only
// a file with an id but no link goes to the server.
QCoro::Task<> PreEnrolmentFollowUp::payWithWave() {
    // A request is already running; a second click must not start another.
    if (m_busy)
        co_return;
    setErrorLine(m_error, {});
    if (!isOnline()) {
        setErrorLine(m_error, QStringLiteral("Connexion requise pour payer avec Wave."));
        co_return;
    }
    const QString known = m_record.value(QStringLiteral("wave_url")).toString();
    if (!known.isEmpty()) {
        openWave(known);
        co_return;
    }
    // The id exists only in a record written after an online submission, and the payment path
    // cannot be built without it.
    const QString id = runtime::idTextOrEmpty(m_record.value(QStringLiteral("preinscription_id")));
    if (id.isEmpty()) {
        setErrorLine(m_error, QStringLiteral("Dossier non synchronisé — synchronisez d'abord."));
        co_return;
    }
    co_await requestWaveLink(id, m_record.value(QStringLiteral("telephone_parent")).toString());
}

QCoro::Task<> PreEnrolmentFollowUp::requestWaveLink(QString id, QString telephone) {
    QPointer<PreEnrolmentFollowUp> self(this);
    // Set before the first suspension, so a click during the request finds it true.
    m_busy = true;
    kit::setButtonText(m_wave, QStringLiteral("Génération…"));
    m_wave->setEnabled(false);
    try {
        // The id becomes a single path segment: "12/3" would be sent as "12%2F3" and not split the
        // path.
        const QString path = QStringLiteral("/preinscriptions/%1/paiement-wave")
                                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(id)));
        auto asking = context().api->post(path, QJsonObject{{QStringLiteral("telephone_parent"), telephone}});
        const QJsonValue answer = co_await std::move(asking);
        if (!self)
            co_return;
        const QString url = answer.toObject()
                                .value(QStringLiteral("data"))
                                .toObject()
                                .value(QStringLiteral("url"))
                                .toString();
        if (url.isEmpty()) {
            setErrorLine(m_error, kWaveUnavailable);
        } else {
            // Kept in memory and in the session before the link is opened, so a later click or a
            // reopened screen uses it without a new request, even if opening it fails now.
            m_record.insert(QStringLiteral("wave_url"), url);
            writeRecord(context().session, m_record);
            openWave(url);
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorLine(m_error, failureText(e, QStringLiteral("Erreur Wave.")));
    }
    // Success, an empty link and a failure all pass here, so the button comes back in each case.
    // The early returns above skip it only when the screen no longer exists.
    m_busy = false;
    kit::setButtonText(m_wave, QStringLiteral("Payer avec Wave"));
    m_wave->setEnabled(true);
}

} // namespace brevaro::screens::enrolment
