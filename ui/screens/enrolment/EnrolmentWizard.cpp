/*
 * Builds the three pages of the enrolment wizard and carries a pupil from typed fields to a local
 * save. The first two steps check their fields, merge the answers into the shared session state
 * and go to the next address; they hold no reference to one another. The confirmation step reads
 * that state back for its summary and reads it again when saving. There save() repeats the DESPS
 * check before finish(), complete() writes the pupil, and finishedWith() shows the outcome in the
 * banner.
 */
#include "ui/screens/enrolment/EnrolmentWizard.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/SaveButton.h"
#include "ui/kit/Style.h"
#include "ui/screens/enrolment/StepParts.h"
#include "ui/screens/school/AttendanceStore.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

namespace brevaro::screens::enrolment {

namespace {

constexpr int kStepCount = 3;

// The steps differ here by their number alone. The required fields are two keys that
// IdentityStep::next() writes, so renaming one there means renaming it here.
common::WizardStep::Step enrolmentStep(int number) {
    return {.number = number,
            .count = kStepCount,
            .stateKey = kEnrolmentStateKey,
            .firstStepAddress = kIdentityAddress,
            .requiredFields = {QStringLiteral("first_name"), QStringLiteral("last_name")}};
}

QPushButton* makeBackButton(const QString& accessibleName) {
    QPushButton* back = kit::makeButton(QStringLiteral("← Retour"), kit::ButtonKind::Ghost);
    back->setAccessibleName(accessibleName);
    return back;
}

} // namespace

// ---- step 1 ---------------------------------------------------------------

IdentityStep::IdentityStep(shell::AppContext& context, QWidget* parent)
    : WizardStep(
          context,
          {.title = QStringLiteral("Inscription élève"), .subtitle = QStringLiteral("Identité de l'élève")},
          enrolmentStep(1), parent) {
    m_error = makeErrorLine();
    body()->addWidget(m_error);

    auto* card = new kit::Card;
    auto* form = new kit::Form;
    m_firstName = new QLineEdit;
    m_lastName = new QLineEdit;
    m_birthDate = new kit::DateField(QStringLiteral("Date de naissance"));
    // The birth date is optional: next() does not check it, and the confirmation leaves its line
    // out when it is empty.
    m_birthDate->setEmptyAllowed(true);
    m_status = new kit::Selector(QStringLiteral("Statut élève"));
    // The selector shows the label but yields the code, and the code is what reaches the state and
    // is compared with kAssigned.
    for (const StudentStatus& s : studentStatuses())
        m_status->addOption(s.label, s.code);
    form->addRow(QStringLiteral("Prénom"), m_firstName);
    form->addRow(QStringLiteral("Nom"), m_lastName);
    form->addRow(QStringLiteral("Date de naissance"), m_birthDate);
    form->addRow(QStringLiteral("Statut élève"), m_status);
    m_next = kit::makeButton(QStringLiteral("Continuer →"), kit::ButtonKind::Primary);
    m_next->setAccessibleName(QStringLiteral("Continuer vers la classe et le contact"));
    form->setSubmitButton(m_next);
    connect(form, &kit::Form::submitted, this, &IdentityStep::next);
    card->addWidget(form);
    body()->addWidget(card);
    body()->addStretch(1);
}

QString IdentityStep::errorText() const {
    return errorLineText(m_error);
}

// Both names are trimmed before the check, so a name of spaces is refused. On refusal the state
// stays untouched and the step stays open. Typing " Awa" and "Diop " stores "Awa" and "DIOP".
void IdentityStep::next() {
    const QString first = m_firstName->text().trimmed();
    const QString last = m_lastName->text().trimmed();
    if (first.isEmpty() || last.isEmpty()) {
        setErrorLine(m_error, kNamesRequired);
        return;
    }
    // Clears the message of an earlier refused attempt.
    setErrorLine(m_error, {});
    // toUpper maps every letter, accented ones included (é → É).
    state().merge({{QStringLiteral("first_name"), first},
                   {QStringLiteral("last_name"), last.toUpper()},
                   {QStringLiteral("date_naissance"), m_birthDate->isoValue()},
                   {QStringLiteral("statut_eleve"), m_status->value()}});
    goTo(kClassAddress);
}

// ---- step 2 ---------------------------------------------------------------

ClassContactStep::ClassContactStep(shell::AppContext& context, QWidget* parent)
    : WizardStep(context,
                 {.title = QStringLiteral("Classe et contact"),
                  .subtitle = QStringLiteral("Classe (optionnelle) et téléphone parent"),
                  .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
                 enrolmentStep(2), parent)
    , m_assigned(state().read().value(QStringLiteral("statut_eleve")).toString() == kAssigned) {
    m_back = makeBackButton(QStringLiteral("Retour à l'identité de l'élève"));
    connect(m_back, &QPushButton::clicked, this, [this] { goTo(kIdentityAddress); });
    body()->addWidget(m_back, 0, Qt::AlignLeft);
    m_error = makeErrorLine();
    body()->addWidget(m_error);

    auto* card = new kit::Card;
    auto* form = new kit::Form;
    m_class = new kit::Selector(QStringLiteral("Classe"));
    // The class may stay unchosen; an empty class_id is what the summary later shows as a
    // pre-enrolled pupil.
    m_class->setPlaceholder(kNoClass);
    m_phone = new QLineEdit;
    m_phone->setPlaceholderText(QStringLiteral("07XXXXXXXX"));
    m_desps = new QLineEdit;
    form->addRow(QStringLiteral("Classe (optionnel — sans classe = pré-inscrit)"), m_class);
    form->addRow(QStringLiteral("Téléphone parent"), m_phone);
    // Checked on Continue with the step's own message, not the form's.
    m_despsRow = form->addRow(QStringLiteral("Matricule DESPS"), m_desps);
    // m_assigned was read from the state once, at construction. The row's visibility and the check
    // in next() both use it, so they agree for as long as this step lives.
    m_despsRow->setVisible(m_assigned);
    m_next = kit::makeButton(QStringLiteral("Continuer →"), kit::ButtonKind::Primary);
    m_next->setAccessibleName(QStringLiteral("Continuer vers la confirmation"));
    form->setSubmitButton(m_next);
    connect(form, &kit::Form::submitted, this, &ClassContactStep::next);
    card->addWidget(form);
    body()->addWidget(card);
    body()->addStretch(1);

    // Comes last because load() fills m_class, which must exist by then. A step that is not
    // admitted asks for no classes.
    if (isAdmitted())
        reload();
}

// Reads the classes from the local database and never suspends; the co_return is what makes this
// function a coroutine.
QCoro::Task<> ClassContactStep::load() {
    QList<QPair<QString, QString>> options;
    for (const school::SchoolClass& c : school::AttendanceStore(*context().db).classes())
        options.append({c.name, c.id});
    m_class->setOptions(options);
    // The first class is preselected, so it goes into the state unless the user changes the
    // choice. With no classes, nothing is selected here.
    if (!options.isEmpty())
        m_class->setValue(options.first().second);
    co_return;
}

// isHidden() tells whether the row itself was hidden. isVisible() would also be false while the
// window is not yet shown, even for an assigned pupil.
bool ClassContactStep::despsShown() const {
    return !m_despsRow->isHidden();
}

QString ClassContactStep::errorText() const {
    return errorLineText(m_error);
}

// The number is read for an assigned pupil alone. For any other status an empty one is merged, so
// text in the hidden field cannot reach the state. Class and telephone are taken without a check.
void ClassContactStep::next() {
    const QString desps = m_assigned ? m_desps->text().trimmed() : QString();
    if (m_assigned && desps.isEmpty()) {
        setErrorLine(m_error, kDespsRequired);
        return;
    }
    setErrorLine(m_error, {});
    state().merge({{QStringLiteral("class_id"), m_class->value()},
                   {QStringLiteral("telephone_parent"), m_phone->text().trimmed()},
                   {QStringLiteral("matricule_desps"), desps}});
    goTo(kConfirmationAddress);
}

// ---- step 3 ---------------------------------------------------------------

QString ConfirmationStep::savedMessage(const Enrolment& enrolment) {
    // Both names go into one arg() call, which replaces the markers in a single pass. With chained
    // calls, a last name containing "%2" would have the first name put inside it.
    return QStringLiteral("Élève %1 %2 enregistré en local. Synchronisation à la reconnexion.")
        .arg(enrolment.lastName, enrolment.firstName);
}

ConfirmationStep::ConfirmationStep(shell::AppContext& context, QWidget* parent)
    : WizardStep(context,
                 {.title = QStringLiteral("Confirmation"),
                  .subtitle = QStringLiteral("Vérifiez et enregistrez en local")},
                 enrolmentStep(3), parent) {
    banner()->setAutoClearDelay(kOutcomeMs);

    auto* card = new kit::Card;
    m_summary = new QWidget;
    auto* grid = new QGridLayout(m_summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    card->addWidget(m_summary);

    // The summary is built once, from the state at construction, and is not refreshed later. The
    // grid above must be in place first, since addSummaryLine() appends to it.
    const Enrolment e = Enrolment::fromState(state().read());
    addSummaryLine(QStringLiteral("Nom :"), e.lastName + QLatin1Char(' ') + e.firstName, true);
    if (!e.birthDate.isEmpty())
        addSummaryLine(QStringLiteral("Naissance :"), e.birthDate);
    addSummaryLine(QStringLiteral("Statut :"), e.status);
    // The state holds a class id, not its name, so the line shows the id: "Classe #" followed by
    // it. The status line likewise shows the bare code, such as AFF.
    addSummaryLine(QStringLiteral("Classe :"), e.classId.isEmpty()
                                                   ? QStringLiteral("Pré-inscrit (sans classe)")
                                                   : QStringLiteral("Classe #") + e.classId);
    if (!e.parentPhone.isEmpty())
        addSummaryLine(QStringLiteral("Téléphone parent :"), e.parentPhone);
    if (!e.despsNumber.isEmpty())
        addSummaryLine(QStringLiteral("DESPS :"), e.despsNumber);

    auto* actions = new QHBoxLayout;
    m_back = makeBackButton(QStringLiteral("Retour à la classe et au contact"));
    connect(m_back, &QPushButton::clicked, this, [this] { goTo(kClassAddress); });
    m_save = new kit::SaveButton(QStringLiteral("Enregistrer en local"), QStringLiteral("Enregistrement…"));
    m_save->setAccessibleName(QStringLiteral("Enregistrer l'élève en local"));
    m_save->setSave([this] { return save(); });
    // A saved pupil is saved once: the button stays off after its save.
    connect(m_save, &kit::SaveButton::saveFinished, this,
            [this] { m_save->setEnabled(m_savedId.isEmpty()); });
    actions->addWidget(m_back);
    actions->addStretch(1);
    actions->addWidget(m_save);
    card->body()->addLayout(actions);

    m_restart = kit::makeButton(QStringLiteral("Inscrire un autre élève"), kit::ButtonKind::Ghost);
    // The handler only navigates. The next pupil's answers replace the old ones as steps 1 and 2
    // merge theirs.
    connect(m_restart, &QPushButton::clicked, this, [this] { goTo(kIdentityAddress); });
    card->addWidget(m_restart);
    body()->addWidget(card);
    body()->addStretch(1);
}

// Appends one line to the grid and the same pair to m_lines, so that summary() can report the text
// without searching the labels.
void ConfirmationStep::addSummaryLine(const QString& label, const QString& value, bool bold) {
    // The cast relies on the constructor having given m_summary a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(m_summary->layout());
    // rowCount() is one past the last row, so lines stack downwards. An empty grid already counts
    // one row, so the first line lands in row 1 and row 0 stays empty.
    const int row = grid->rowCount();
    QLabel* valueLabel = kit::plainLabel(value);
    if (bold) {
        QFont font = valueLabel->font();
        font.setBold(true);
        valueLabel->setFont(font);
    }
    grid->addWidget(kit::plainLabel(label), row, 0);
    grid->addWidget(valueLabel, row, 1);
    m_lines.append({label, value});
}

QList<QPair<QString, QString>> ConfirmationStep::summary() const {
    return m_lines;
}

// Sends an assigned pupil with a blank DESPS number back to step 2, where it can be typed. An
// emptied state has no status, so it passes this check and goes on to finish().
QCoro::Task<> ConfirmationStep::save() {
    // What is stored now counts, not what the summary showed: history may
    // have emptied or changed the state since.
    if (Enrolment::fromState(state().read()).lacksDespsNumber()) {
        goTo(kClassAddress);
        co_return;
    }
    co_await finish();
}

// Throws before anything is written if there is no sync engine, since the row and its change must
// be queued together. An exception here is held by the task and rethrown to whoever awaits it.
QCoro::Task<> ConfirmationStep::complete(QJsonObject state) {
    if (!context().sync)
        throw std::runtime_error("moteur de synchronisation indisponible");
    const Enrolment enrolment = Enrolment::fromState(state);
    // Set once enrolStudent() has returned. If it throws, m_savedId keeps its earlier value, empty
    // on a first attempt, and the save button is enabled again for another try.
    m_savedId = enrolStudent(*context().sync, enrolment);
    // Kept because finishedWith() needs the names for its message and receives no state of its
    // own.
    m_saved = enrolment;
    co_return;
}

// The failure text goes to the log; the user sees the fixed kSaveFailed line instead.
void ConfirmationStep::finishedWith(bool completed, const QString& failure) {
    if (completed) {
        banner()->showSuccess(savedMessage(m_saved));
        return;
    }
    qWarning().noquote() << "Erreur enregistrement inscription:" << failure;
    banner()->showError(kSaveFailed);
}

} // namespace brevaro::screens::enrolment
