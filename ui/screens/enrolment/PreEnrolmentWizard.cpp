/*
 * Runs steps 1 to 6 of the family's pre-enrolment on one common frame. The FamilyStep constructor
 * reads the stored answers and builds the card, the error line and the form; each step then adds
 * its own prefilled rows. On submission next() asks the step for check() and, if that returns no
 * message, merges fields() into the shared wizard state, saves the draft and opens the next
 * address. The state is thus the only link between steps. Its keys are the ones
 * firstIncompleteStep() and submissionPayload() read, so a key renamed here must be renamed there.
 */
#include "ui/screens/enrolment/PreEnrolmentWizard.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Style.h"
#include "ui/screens/enrolment/EnrolmentStore.h"
#include "ui/screens/enrolment/StepParts.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/store/DbService.h"
#include "ui/sync/ApiClient.h"

#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::enrolment {

namespace {

// An empty answer becomes null, where the plain trimmed fields below store an empty text.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// A ticked box is stored as true; an unticked one leaves the state.
QJsonValue flag(bool ticked) {
    return ticked ? QJsonValue(true) : QJsonValue(QJsonValue::Null);
}

// Used by check() and fields() alike, so a field holding only blanks is refused where it is
// required and is not stored as blanks elsewhere.
QString trimmed(const QLineEdit* field) {
    return field->text().trimmed();
}

} // namespace

// ---- common frame -----------------------------------------------------------

const QStringList& FamilyStep::addresses() {
    // Position is meaning here: step n sits at index n - 1, and the moves between steps are
    // computed from that. The seventh address is the access step, which does not derive from
    // FamilyStep but uses this list too.
    static const QStringList list{
        QStringLiteral("/preinscriptions"),        QStringLiteral("/preinscriptions/origine"),
        QStringLiteral("/preinscriptions/niveau"), QStringLiteral("/preinscriptions/statut"),
        QStringLiteral("/preinscriptions/tuteur"), QStringLiteral("/preinscriptions/complements"),
        QStringLiteral("/preinscriptions/acces"),
    };
    return list;
}

// m_state is a copy of the answers as they stood when the step was opened, used to prefill the
// rows. It does not follow later merges, which is why next() reads state() again.
FamilyStep::FamilyStep(shell::AppContext& context, int number, const QString& subtitle, const QString& back,
                       QWidget* parent)
    : WizardStep(context, {.title = kTitle, .subtitle = subtitle},
                 {.number = number,
                  .count = kStepCount,
                  .stateKey = kPreEnrolmentStateKey,
                  .firstStepAddress = addresses().first(),
                  .requiredFields = {}},
                 parent)
    , m_number(number)
    , m_state(state().read()) {
    auto* card = new kit::Card;
    // Step 1 passes an empty text and gets no back button; there is no address before it.
    if (!back.isEmpty()) {
        m_back = kit::makeButton(back, kit::ButtonKind::Ghost);
        m_back->setAccessibleName(QStringLiteral("Retour à l'étape %1").arg(number - 1));
        // The previous step is at index number - 2: from step 3 that is index 1, the origin step.
        connect(m_back, &QPushButton::clicked, this, [this] { goTo(addresses().at(m_number - 2)); });
        card->addWidget(m_back);
    }
    m_error = makeErrorLine();
    card->addWidget(m_error);
    m_form = new kit::Form;
    m_next = kit::makeButton(QStringLiteral("Continuer →"), kit::ButtonKind::Primary);
    m_next->setAccessibleName(QStringLiteral("Continuer vers l'étape %1").arg(number + 1));
    m_form->setSubmitButton(m_next);
    // check() and fields() are reached only through this signal, after the step's own constructor
    // has made the fields they read.
    connect(m_form, &kit::Form::submitted, this, &FamilyStep::next);
    card->addWidget(m_form);
    body()->addWidget(card);
    body()->addStretch(1);
}

QString FamilyStep::errorText() const {
    return errorLineText(m_error);
}

// Rows appear in the order of the calls, each prefilled from the answers stored under its key.
QLineEdit* FamilyStep::textRow(const QString& label, const QString& stateKey) {
    auto* field = new QLineEdit(stored(stateKey));
    m_form->addRow(label, field);
    return field;
}

// Numbers come back as digits, so a stored niveau_id of 12 gives "12", the form the level selector
// uses for its values. Null or an absent key gives an empty text.
QString FamilyStep::stored(const QString& stateKey) const {
    const QJsonValue v = m_state.value(stateKey);
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

bool FamilyStep::storedFlag(const QString& stateKey) const {
    return m_state.value(stateKey).toBool();
}

void FamilyStep::next() {
    const QString error = check();
    // Called with an empty text too, which clears the message of an earlier attempt.
    setErrorLine(m_error, error);
    if (!error.isEmpty())
        return;
    // Merged before the draft is saved, so that the draft read back from the state includes this
    // step's answers.
    state().merge(fields());
    try {
        // A missing database is handled like a failed write: logged below, without holding the
        // family back.
        if (!context().db)
            throw std::runtime_error("base locale indisponible");
        PreEnrolmentStore(*context().db).saveDraft(state().read());
    } catch (const std::exception& e) {
        // The draft is a trace only: the family's answers are in the state.
        qWarning().noquote() << "Erreur brouillon préinscription:" << e.what();
    }
    // The step's number counts from 1 and the list from 0, so m_number is already the next step's
    // index: step 6 opens index 6, the access step.
    goTo(addresses().at(m_number));
}

// ---- step 1 -----------------------------------------------------------------

FamilyIdentityStep::FamilyIdentityStep(shell::AppContext& context, QWidget* parent)
    : FamilyStep(context, 1, QStringLiteral("Qui est l'élève ?"), {}, parent) {
    m_first = textRow(QStringLiteral("Prénom"), QStringLiteral("prenom"));
    m_last = textRow(QStringLiteral("Nom"), QStringLiteral("nom"));
    m_birth = new kit::DateField(QStringLiteral("Date de naissance"));
    // A new file has no stored date, so the field must accept being empty; check() then refuses to
    // go on without one.
    m_birth->setEmptyAllowed(true);
    m_birth->setIsoValue(stored(QStringLiteral("date_naissance")));
    form()->addRow(QStringLiteral("Date de naissance"), m_birth);
    m_place = textRow(QStringLiteral("Lieu de naissance"), QStringLiteral("lieu_naissance"));
}

QString FamilyIdentityStep::check() const {
    // The place of birth is left out on purpose of the rule: it is optional, and the payload
    // allows null for it.
    if (trimmed(m_first).isEmpty() || trimmed(m_last).isEmpty() || m_birth->isoValue().isEmpty())
        return kRequired;
    return {};
}

QJsonObject FamilyIdentityStep::fields() const {
    // The school comes from the signed-in user, if there is one and it has a school; otherwise
    // null is handed to the merge.
    const std::optional<qint64> school =
        context().auth ? shell::AuthSession::etablissementIdOf(context().auth->currentUser()) : std::nullopt;
    // Only the last name is put in capitals: "Koffi" is stored as "KOFFI", while the first name
    // keeps its case.
    return {{QStringLiteral("etablissement_id"), school ? QJsonValue(*school) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("nom"), trimmed(m_last).toUpper()},
            {QStringLiteral("prenom"), trimmed(m_first)},
            {QStringLiteral("date_naissance"), m_birth->isoValue()},
            {QStringLiteral("lieu_naissance"), trimmed(m_place)},
            {QStringLiteral("saisi_par"), QStringLiteral("parent")}};
}

// ---- step 2 -----------------------------------------------------------------

FamilyOriginStep::FamilyOriginStep(shell::AppContext& context, QWidget* parent)
    : FamilyStep(context, 2, QStringLiteral("D'où vient l'élève ?"), QStringLiteral("← Identité"), parent) {
    m_school = textRow(QStringLiteral("École précédente"), QStringLiteral("ecole_precedente"));
    m_class = textRow(QStringLiteral("Classe précédente"), QStringLiteral("classe_precedente"));
}

QString FamilyOriginStep::check() const {
    // Both answers are required, as in step 2 of firstIncompleteStep().
    return trimmed(m_school).isEmpty() || trimmed(m_class).isEmpty() ? kRequired : QString();
}

QJsonObject FamilyOriginStep::fields() const {
    return {{QStringLiteral("ecole_precedente"), trimmed(m_school)},
            {QStringLiteral("classe_precedente"), trimmed(m_class)}};
}

// ---- step 3 -----------------------------------------------------------------

FamilyLevelStep::FamilyLevelStep(shell::AppContext& context, QWidget* parent)
    : FamilyStep(context, 3, QStringLiteral("Niveau demandé"), QStringLiteral("← Origine"), parent) {
    m_level = new kit::Selector(QStringLiteral("Niveau"));
    m_level->setPlaceholder(QStringLiteral("Choisir un niveau"));
    form()->addRow(QStringLiteral("Niveau"), m_level);
    m_noLevels = kit::plainLabel(kNoLevels);
    m_noLevels->setWordWrap(true);
    // Hidden until load() knows whether there is any level to offer.
    m_noLevels->hide();
    form()->addWidget(m_noLevels);
    // load() fills the selector and the notice, so both must exist before this call.
    reload();
}

// Prefers the levels pulled into the local table and asks the server only when that table gives
// none. The request also needs a school id and an API client; without them the list stays empty
// and the notice is shown.
QCoro::Task<> FamilyLevelStep::load() {
    QPointer<FamilyLevelStep> self(this);
    QList<Level> levels = PreEnrolmentStore(*context().db).levels();
    const std::optional<qint64> school =
        context().auth ? shell::AuthSession::etablissementIdOf(context().auth->currentUser()) : std::nullopt;
    if (levels.isEmpty() && school && context().api) {
        try {
            auto asking =
                context().api->get(QStringLiteral("/preinscriptions/etablissements/%1/options").arg(*school));
            const QJsonValue answer = co_await std::move(asking);
            if (!self)
                co_return;
            // Replaces a list known to be empty, so local and server levels are not mixed.
            levels = levelsFromOptions(answer);
        } catch (const std::exception& e) {
            // The screen may have closed while the request was failing. If it is still open, the
            // error is only logged and the code below goes on with an empty list.
            if (!self)
                co_return;
            qWarning().noquote() << "Options niveaux:" << e.what();
        }
    }
    QList<QPair<QString, QString>> options;
    // The label is shown and the id, as digits, is the value that fields() turns back into a
    // number.
    for (const Level& l : levels)
        options.append({l.label, QString::number(l.id)});
    m_level->setOptions(options);
    // Set after the options, so that the stored level has an entry to select when the family
    // returns to this step.
    m_level->setValue(stored(QStringLiteral("niveau_id")));
    m_noLevels->setVisible(options.isEmpty());
}

bool FamilyLevelStep::noLevelsShown() const {
    return !m_noLevels->isHidden();
}

QString FamilyLevelStep::check() const {
    // Without any level to choose the value stays empty, so the step cannot be passed.
    return m_level->value().isEmpty() ? kRequired : QString();
}

QJsonObject FamilyLevelStep::fields() const {
    // Stored as a number, not as the selector's text. check() has already ruled out an empty
    // value, which would convert to 0.
    return {{QStringLiteral("niveau_id"), m_level->value().toLongLong()}};
}

// ---- step 4 -----------------------------------------------------------------

FamilyStatusStep::FamilyStatusStep(shell::AppContext& context, QWidget* parent)
    : FamilyStep(context, 4, QStringLiteral("Statut et matricule"), QStringLiteral("← Niveau"), parent) {
    m_status = new kit::Selector(QStringLiteral("Statut"));
    for (const StudentStatus& s : studentStatuses())
        m_status->addOption(s.label, s.code);
    m_status->setValue(stored(QStringLiteral("statut_eleve")));
    form()->addRow(QStringLiteral("Statut"), m_status);
    m_without = new QCheckBox(QStringLiteral("Sans matricule DESPS"));
    m_without->setChecked(storedFlag(QStringLiteral("sans_matricule")));
    form()->addWidget(m_without);
    m_number = new QLineEdit(stored(QStringLiteral("matricule_desps")));
    m_numberRow = form()->addRow(QStringLiteral("Matricule DESPS"), m_number);
    // Set by hand because the connection below reacts only to later changes, while the box may
    // already be ticked from the stored answers.
    m_numberRow->setVisible(!m_without->isChecked());
    connect(m_without, &QCheckBox::toggled, m_numberRow,
            [this](bool without) { m_numberRow->setVisible(!without); });
}

bool FamilyStatusStep::numberShown() const {
    return !m_numberRow->isHidden();
}

QString FamilyStatusStep::check() const {
    // The number is demanded only of an assigned pupil without the tick; any other status may
    // leave it empty. This is the condition step 4 of firstIncompleteStep() applies again before
    // sending.
    if (m_status->value() == kAssigned && !m_without->isChecked() && trimmed(m_number).isEmpty())
        return kRequired;
    return {};
}

// The tick decides over the field: a number typed before ticking is hidden, not erased, and is
// stored as null. Otherwise " ab12 " is stored as "AB12".
QJsonObject FamilyStatusStep::fields() const {
    const bool without = m_without->isChecked();
    return {{QStringLiteral("statut_eleve"), m_status->value()},
            {QStringLiteral("sans_matricule"), flag(without)},
            {QStringLiteral("matricule_desps"),
             without ? QJsonValue(QJsonValue::Null) : textOrNull(trimmed(m_number).toUpper())}};
}

// ---- step 5 -----------------------------------------------------------------

FamilyGuardianStep::FamilyGuardianStep(shell::AppContext& context, QWidget* parent)
    : FamilyStep(context, 5, QStringLiteral("Tuteur / parent"), QStringLiteral("← Statut"), parent) {
    m_last = textRow(QStringLiteral("Nom du parent"), QStringLiteral("nom_parent"));
    m_first = textRow(QStringLiteral("Prénom du parent"), QStringLiteral("prenom_parent"));
    // The access step uses this number to look for an existing account, and the follow-up record
    // keeps it.
    m_phone = textRow(QStringLiteral("Téléphone parent"), QStringLiteral("telephone_parent"));
    m_pupilPhone = textRow(QStringLiteral("Téléphone élève (optionnel)"), QStringLiteral("telephone_eleve"));
}

QString FamilyGuardianStep::check() const {
    // The pupil's own phone is not tested, as its label says it is optional.
    if (trimmed(m_last).isEmpty() || trimmed(m_first).isEmpty() || trimmed(m_phone).isEmpty())
        return kRequired;
    return {};
}

QJsonObject FamilyGuardianStep::fields() const {
    return {{QStringLiteral("nom_parent"), trimmed(m_last)},
            {QStringLiteral("prenom_parent"), trimmed(m_first)},
            {QStringLiteral("telephone_parent"), trimmed(m_phone)},
            {QStringLiteral("telephone_eleve"), trimmed(m_pupilPhone)}};
}

// ---- step 6 -----------------------------------------------------------------

FamilyExtrasStep::FamilyExtrasStep(shell::AppContext& context, QWidget* parent)
    : FamilyStep(context, 6, QStringLiteral("Compléments"), QStringLiteral("← Tuteur"), parent) {
    m_certificate =
        textRow(QStringLiteral("N° extrait de naissance"), QStringLiteral("numero_extrait_naissance"));
    m_stateDone = new QCheckBox(QStringLiteral("Pré-inscription État déjà faite"));
    m_stateDone->setChecked(storedFlag(QStringLiteral("preinscription_etat_faite")));
    form()->addWidget(m_stateDone);
    m_reference = new QLineEdit(stored(QStringLiteral("reference_inscription_etat")));
    m_referenceRow = form()->addRow(QStringLiteral("Référence inscription État"), m_reference);
    // The starting visibility follows the stored tick; the connection below handles later clicks
    // only.
    m_referenceRow->setVisible(m_stateDone->isChecked());
    connect(m_stateDone, &QCheckBox::toggled, m_referenceRow, &QWidget::setVisible);
}

bool FamilyExtrasStep::referenceShown() const {
    return !m_referenceRow->isHidden();
}

QString FamilyExtrasStep::check() const {
    // The reference is required only while the box is ticked. The certificate number is not
    // required in either case.
    return m_stateDone->isChecked() && trimmed(m_reference).isEmpty() ? kRequired : QString();
}

// As with the number at step 4, a hidden reference does not count: typed and then unticked, it is
// stored as null, so the file cannot carry a reference without the declaration it belongs to.
QJsonObject FamilyExtrasStep::fields() const {
    const bool done = m_stateDone->isChecked();
    return {{QStringLiteral("numero_extrait_naissance"), trimmed(m_certificate)},
            {QStringLiteral("preinscription_etat_faite"), flag(done)},
            {QStringLiteral("reference_inscription_etat"),
             done ? textOrNull(trimmed(m_reference)) : QJsonValue(QJsonValue::Null)}};
}

} // namespace brevaro::screens::enrolment
