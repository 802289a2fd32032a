/*
 * Eight form screens for staff and school life, each handed out as a plain QWidget by a function
 * at the end. A constructor builds the fields, adds the list card where the screen has one, and
 * calls reload() last, because load() works on the widgets made before it. On a save, write()
 * copies the fields into a value struct, answers with a refusal at the first check that fails, and
 * otherwise writes the record under a new UUID and answers with the success text. Choices are held
 * as codes and turned into labels, and sometimes colours, by the same choice lists that fill the
 * drop-downs. Where clearForm() is overridden it empties only what belongs to one entry, so the
 * other fields carry over to the next.
 */
#include "ui/screens/schoollife/RegisterScreens.h"

#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/NumberFields.h"
#include "ui/kit/TextArea.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/Ids.h"
#include "ui/screens/schoollife/Choices.h"
#include "ui/screens/schoollife/RegisterScreen.h"
#include "ui/screens/schoollife/SchoolLifeStore.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::schoollife {

using kit::DateField;
using kit::Selector;
using kit::StudentPicker;
using kit::TextArea;
using kit::TimeField;
using kit::Tone;
using Outcome = common::RecordFormScreen::Outcome;
using Page = common::Screen::Page;

namespace {

// The second argument is real content that gets saved if left alone; the third is only a hint
// shown while the field is empty. The edit has no parent yet, so the caller must put it in a form
// for it to be owned.
QLineEdit* lineEdit(const QString& name, const QString& text = {}, const QString& placeholder = {}) {
    auto* edit = new QLineEdit(text);
    edit->setAccessibleName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The minimum is handed to the widget and is 0 unless given. The screens that pass 10 also test
// the trimmed length in write(), so a change to the number has to be made in both places, and in
// the texts that quote it.
TextArea* textArea(const QString& name, int lines, const QString& placeholder, int minimum = 0) {
    auto* area = new TextArea(name, lines);
    area->setPlaceholderText(placeholder);
    area->setMinimumLength(minimum);
    return area;
}

// A check covers these fields: their row shows the star but refuses nothing
// itself, so that the screen's own message is the one shown.
QString checked(const QString& label) {
    // checked("Motif") gives "Motif *". The rows that use it leave the form's own required flag
    // off, so write() has to hold the matching check.
    return label + QStringLiteral(" *");
}

// "14:05 (38.5°C)", the time alone without a temperature (or with 0).
QString arrivalAndTemperature(const VisitRow& r) {
    // QString::number drops trailing zeros, so 37.8 shows as "37.8" but 38.0 as "38".
    return r.temperature == 0 ? r.arrival
                              : r.arrival + QStringLiteral(" (") + QString::number(r.temperature) +
                                    QStringLiteral("°C)");
}

// The columns of each list. Each is built in a variable: GCC 12 stops on a
// braced list of columns returned directly.
QList<kit::RecordsModel<LeaveRow>::Column> leaveColumns() {
    // A column is a title, a function giving the cell's text and, optionally, one giving its
    // colour. The status text is shown as the row holds it, and its amber does not depend on which
    // status it is.
    const QList<kit::RecordsModel<LeaveRow>::Column> columns{
        {QStringLiteral("Type"), [](const LeaveRow& r) { return leaveTypes().shown(r.type).label; }},
        {QStringLiteral("Début"), [](const LeaveRow& r) { return frenchDate(r.dateDebut); }},
        {QStringLiteral("Fin"), [](const LeaveRow& r) { return frenchDate(r.dateFin); }},
        {QStringLiteral("Statut"), [](const LeaveRow& r) { return r.statut; },
         [](const LeaveRow&) -> std::optional<Tone> { return Tone::Amber; }},
        {QStringLiteral("Synchro"), [](const LeaveRow& r) { return syncMark(r.delivered); }}};
    return columns;
}

QList<kit::RecordsModel<SubstitutionRow>::Column> substitutionColumns() {
    // Both teachers' names come ready in the row, so drawing a cell needs no database lookup.
    const QList<kit::RecordsModel<SubstitutionRow>::Column> columns{
        {QStringLiteral("Professeur Absent"), [](const SubstitutionRow& r) { return r.absentName; }},
        {QStringLiteral("Remplaçant"), [](const SubstitutionRow& r) { return r.substituteName; }},
        {QStringLiteral("Date"), [](const SubstitutionRow& r) { return frenchDate(r.date); }},
        {QStringLiteral("Motif"), [](const SubstitutionRow& r) { return r.motif; }},
        {QStringLiteral("Synchro"), [](const SubstitutionRow& r) { return syncMark(r.delivered); }}};
    return columns;
}

QList<kit::RecordsModel<ReportRow>::Column> reportColumns() {
    const QList<kit::RecordsModel<ReportRow>::Column> columns{
        {QStringLiteral("Date"), [](const ReportRow& r) { return frenchDate(r.date); }},
        {QStringLiteral("Élève"), [](const ReportRow& r) { return r.studentName; }},
        {QStringLiteral("Type"), [](const ReportRow& r) { return reportTypes().shown(r.type).label; }},
        {QStringLiteral("Synchro"), [](const ReportRow& r) {
             // This list spells the state out in words instead of using syncMark(), whose mark
             // stands alone in the other lists.
             return r.delivered ? QStringLiteral("✅ Synchro") : QStringLiteral("⏳ En attente");
         }}};
    return columns;
}

QList<kit::RecordsModel<DepartureRow>::Column> departureColumns() {
    const QList<kit::RecordsModel<DepartureRow>::Column> columns{
        {QStringLiteral("Élève"), [](const DepartureRow& r) { return r.studentName; }},
        {QStringLiteral("Accompagnant"),
         [](const DepartureRow& r) {
             // The stored relation is a code; the list of relations turns it into the label put in
             // brackets after the collector's name.
             return r.collectorName + QStringLiteral(" (") + collectorRelations().shown(r.relation).label +
                    QLatin1Char(')');
         }},
        {QStringLiteral("Heure"), [](const DepartureRow& r) { return r.time; }},
        {QStringLiteral("Motif"), [](const DepartureRow& r) { return r.motif; }},
        {QStringLiteral("Synchro"), [](const DepartureRow& r) { return syncMark(r.delivered); }}};
    return columns;
}

QList<kit::RecordsModel<ReadmissionRow>::Column> readmissionColumns() {
    // The decision is shown just as the row holds it, without a lookup in the choice list, unlike
    // the infirmary's decision below.
    const QList<kit::RecordsModel<ReadmissionRow>::Column> columns{
        {QStringLiteral("Élève"), [](const ReadmissionRow& r) { return r.studentName; }},
        {QStringLiteral("Date"), [](const ReadmissionRow& r) { return frenchDate(r.date); }},
        {QStringLiteral("Motif"), [](const ReadmissionRow& r) { return r.motif; }},
        {QStringLiteral("Décision"), [](const ReadmissionRow& r) { return r.decision; }},
        {QStringLiteral("Synchro"), [](const ReadmissionRow& r) { return syncMark(r.delivered); }}};
    return columns;
}

QList<kit::RecordsModel<VisitRow>::Column> infirmaryColumns() {
    // The decision's label and its colour come from the same entry of the choice list, so a new
    // decision added there gets both without a change here.
    const QList<kit::RecordsModel<VisitRow>::Column> columns{
        {QStringLiteral("Élève"), [](const VisitRow& r) { return r.studentName; }},
        {QStringLiteral("Heure / T°"), arrivalAndTemperature},
        {QStringLiteral("Symptômes"), [](const VisitRow& r) { return r.symptoms; }},
        {QStringLiteral("Décision"), [](const VisitRow& r) { return infirmaryDecisions().shown(r.decision).label; },
         [](const VisitRow& r) -> std::optional<Tone> { return infirmaryDecisions().shown(r.decision).tone; }},
        {QStringLiteral("Synchro"), [](const VisitRow& r) { return syncMark(r.delivered); }}};
    return columns;
}

QList<kit::RecordsModel<BoardingRow>::Column> boardingColumns() {
    // Room and night share one cell, split by a line break, so a row of this table needs the
    // height of two lines of text.
    const QList<kit::RecordsModel<BoardingRow>::Column> columns{
        {QStringLiteral("Élève"), [](const BoardingRow& r) { return r.studentName; }},
        {QStringLiteral("Chambre / Date"),
         [](const BoardingRow& r) { return r.room + QLatin1Char('\n') + r.night; }},
        {QStringLiteral("Statut"), [](const BoardingRow& r) { return boardingStatuses().shown(r.status).label; },
         [](const BoardingRow& r) -> std::optional<Tone> { return boardingStatuses().shown(r.status).tone; }},
        {QStringLiteral("Synchro"), [](const BoardingRow& r) { return syncMark(r.delivered); }}};
    return columns;
}

// ---- leave ------------------------------------------------------------------

class LeaveScreen final : public RegisterScreen {
public:
    // The base is fully built before m_list is initialised, which is why pageWidget() can be
    // called in the initialiser list. The last number passed to the base keeps the success message
    // up for 5000 ms, that is five seconds.
    explicit LeaveScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("📅 Demande de Congé / Permission"),
                   QStringLiteral("Déposez votre demande même sans réseau — synchronisation automatique "
                                  "au retour."),
                   {},
                   false},
              QStringLiteral("Déposer la demande"), 5000)
        , m_list(QStringLiteral("Mes demandes locales"), leaveColumns(), pageWidget()) {
        m_type = choiceSelector(QStringLiteral("Type de demande"), leaveTypes());
        form()->addRow(QStringLiteral("Type de demande"), m_type, true);
        m_start = new DateField(QStringLiteral("Date de début"));
        // Both dates may stay empty, so the form opens without a proposed period and write() must
        // refuse a missing one.
        m_start->setEmptyAllowed(true);
        m_end = new DateField(QStringLiteral("Date de fin"));
        m_end->setEmptyAllowed(true);
        form()->addRowPair(checked(QStringLiteral("Date de début")), m_start, false,
                           checked(QStringLiteral("Date de fin")), m_end, false);
        m_motif = textArea(
            QStringLiteral("Motif"), 4,
            QStringLiteral("Expliquez brièvement le motif de votre demande (min. 10 caractères)..."), 10);
        form()->addRow(checked(QStringLiteral("Motif")), m_motif);
        m_duration = new QLabel;
        m_duration->setTextFormat(Qt::PlainText);
        // Hidden until two valid dates give at least one day; datesChanged() decides from then on.
        m_duration->hide();
        form()->addWidget(m_duration);
        // Either date can change the length, so both signals lead to the same slot. They are
        // connected after both fields and the label exist, because the slot uses all three.
        connect(m_start, &DateField::isoValueChanged, this, [this] { datesChanged(); });
        connect(m_end, &DateField::isoValueChanged, this, [this] { datesChanged(); });
        addList(m_list.card());
        // Must stay the last step: the widget pointers have no initial value and are only set
        // above. It also has to be called here and not in the base constructor, where a virtual
        // call would not yet reach this class's load().
        reload();
    }

    // The days of the absence, both ends counted; none without two dates.
    static int durationDays(const QString& start, const QString& end) {
        // Takes ISO texts as the date fields give them. An empty text parses to an invalid date,
        // which leads to the 0 below.
        const QDate from = QDate::fromString(start, Qt::ISODate);
        const QDate to = QDate::fromString(end, Qt::ISODate);
        if (!from.isValid() || !to.isValid())
            return 0;
        // From 2025-09-15 to 2025-09-17 daysTo() gives 2, so the result is 3; the same day twice
        // gives 1. An end two days before the start gives -1, which is raised to 0, so the caller
        // has one value for "nothing to show".
        return int(qMax<qint64>(0, from.daysTo(to) + 1));
    }

protected:
    // Nothing is awaited here; co_return is what makes the function a coroutine, as the
    // QCoro::Task return type requires. setRows() also hides the card when no leave comes back.
    QCoro::Task<> load() override {
        m_list.setRows(recentLeaves(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        // The struct is filled by position, so this order must follow its declaration: type,
        // start, end, reason. Three of the four are plain texts next to each other, and a swap
        // would still compile.
        const Leave leave{m_type->value(), m_start->isoValue(), m_end->isoValue(), m_motif->text()};
        if (leave.dateDebut.isEmpty() || leave.dateFin.isEmpty())
            co_return Outcome::refused(QStringLiteral("Les dates sont obligatoires."));
        // Compared as text, which works because ISO dates put the year first and pad with zeros:
        // "2025-09-30" sorts before "2025-10-01". The empty check must come first, since an empty
        // end would sort before any start and give the wrong message. A leave of a single day
        // passes.
        if (leave.dateFin < leave.dateDebut)
            co_return Outcome::refused(QStringLiteral("La date de fin doit être après la date de début."));
        // Spaces at both ends do not count, so "  malade  " has 6 characters and is refused.
        // Spaces between words do count, and the text is saved as typed, not trimmed.
        if (leave.motif.trimmed().size() < 10)
            co_return Outcome::refused(QStringLiteral("Le motif doit contenir au moins 10 caractères."));
        // writeRecord() throws when the write fails, so the success answer below is only reached
        // once the record and its change are stored.
        writeRecord(leaveRecord(runtime::uuidV4(), leave));
        co_return Outcome::savedWith(
            QStringLiteral("✅ Demande enregistrée. Elle sera transmise dès le retour du réseau."));
    }

    // The type of leave is kept, so a second request starts on the same one.
    void clearForm() override {
        m_motif->clear();
        m_start->clear();
        m_end->clear();
    }

private:
    void datesChanged() {
        // With no start date the parse gives an invalid QDate, and that is what the picker
        // receives. An end date that was chosen earlier is not moved here when the start passes
        // it; the comparison in write() catches that case.
        m_end->setPickerMinimum(QDate::fromString(m_start->isoValue(), Qt::ISODate));
        const int days = durationDays(m_start->isoValue(), m_end->isoValue());
        // The text is set even when the label is hidden; with 0 days it is simply not seen. One
        // day reads "1 jour" and three read "3 jours".
        m_duration->setVisible(days > 0);
        m_duration->setText(QStringLiteral("Durée de l'absence : %1 jour%2")
                                .arg(days)
                                .arg(days > 1 ? QStringLiteral("s") : QString()));
    }

    // Unlike the raw pointers below, the list is a value and is built in the initialiser list, so
    // it exists before the constructor's body runs.
    RecordList<LeaveRow> m_list;
    Selector* m_type;
    DateField* m_start;
    DateField* m_end;
    TextArea* m_motif;
    QLabel* m_duration;
};

// ---- substitution -----------------------------------------------------------

class SubstitutionScreen final : public RegisterScreen {
public:
    // Both drop-downs start without options here; the staff comes from the database in load(),
    // which the last line of the constructor starts.
    explicit SubstitutionScreen(shell::AppContext& context)
        : RegisterScreen(context,
                         Page{QStringLiteral("🔄 Remplacements & Suppléances Enseignants"),
                              QStringLiteral("Affecter rapidement un collègue pour assurer un cours en cas "
                                             "d'absence d'un professeur."),
                              QStringLiteral("Erreur chargement suppléances:"), false},
                         QStringLiteral("Valider la Suppléance"), 5000)
        , m_list(QStringLiteral("Dernières suppléances enregistrées"), substitutionColumns(), pageWidget()) {
        m_absent = new Selector(QStringLiteral("Enseignant absent"));
        m_substitute = new Selector(QStringLiteral("Enseignant remplaçant"));
        for (Selector* s : {m_absent, m_substitute})
            s->setPlaceholder(QString(QLatin1String("")));
        form()->addRowPair(checked(QStringLiteral("Enseignant absent")), m_absent, false,
                           checked(QStringLiteral("Enseignant remplaçant")), m_substitute, false);
        m_date = new DateField(QStringLiteral("Date du remplacement"));
        // Today is only a proposal, taken when the screen is built. A later save leaves the date
        // as the user set it.
        m_date->setIsoValue(today());
        form()->addRow(QStringLiteral("Date du remplacement"), m_date, true);
        m_motif = lineEdit(QStringLiteral("Motif / Contexte"), {},
                           QStringLiteral("ex: Maladie, formation pédagogique, mission..."));
        form()->addRow(QStringLiteral("Motif / Contexte"), m_motif);
        addList(m_list.card());
        reload();
    }

protected:
    QCoro::Task<> load() override {
        // The staff is read at the first load only. The load after a save therefore refreshes the
        // table and leaves both chosen teachers alone; someone added to the staff meanwhile
        // appears when the screen is built anew.
        if (!m_filled) {
            const QList<Employee> staff = substitutionEmployees(*context().db);
            QList<QPair<QString, QString>> options;
            // The visible text comes first and the id second; it is the id that setValue() below
            // selects by and that write() reads back.
            for (const Employee& e : staff)
                options.append({e.nameWithRole(), e.id});
            m_absent->setOptions(options);
            m_substitute->setOptions(options);
            // With two or more people the first two are preselected, one on each side, so the form
            // does not open on the same person twice. With fewer, no choice is made here, and
            // write() turns down a pair that is empty or identical.
            if (staff.size() >= 2) {
                m_absent->setValue(staff.at(0).id);
                m_substitute->setValue(staff.at(1).id);
            }
            // Set once both drop-downs are filled, so a failed read leaves the flag false and is
            // tried again by the next load.
            m_filled = true;
        }
        m_list.setRows(recentSubstitutions(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        const Substitution s{m_absent->value(), m_substitute->value(), m_date->isoValue(), m_motif->text()};
        // Checked before the comparison below: two empty ids are equal too, and would otherwise
        // bring up the message about choosing two different teachers.
        if (s.absentId.isEmpty() || s.substituteId.isEmpty())
            co_return Outcome::refused(QStringLiteral("Veuillez sélectionner les enseignants."));
        if (s.absentId == s.substituteId)
            co_return Outcome::refused(
                QStringLiteral("L'enseignant remplaçant doit être différent de l'enseignant absent."));
        writeRecord(substitutionRecord(runtime::uuidV4(), s));
        co_return Outcome::savedWith(QStringLiteral("✅ Suppléance confirmée et enregistrée en base locale."));
    }

    // The teachers and the date stay, which suits several replacements entered in a row; only the
    // reason belongs to a single one.
    void clearForm() override { m_motif->clear(); }

private:
    RecordList<SubstitutionRow> m_list;
    Selector* m_absent;
    Selector* m_substitute;
    DateField* m_date;
    QLineEdit* m_motif;
    bool m_filled = false;
};

// ---- discipline report --------------------------------------------------------

class ReportScreen final : public RegisterScreen {
public:
    // The student picker has a placeholder and load() selects nobody, so this form needs a
    // deliberate pick before a report can be saved. The pickers of the departure, readmission,
    // infirmary and boarding screens start on the first student instead.
    explicit ReportScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("🚨 Signalement Disciplinaire"),
                   QStringLiteral("Créer un signalement concernant un élève — synchronisé au retour du "
                                  "réseau."),
                   {},
                   false},
              QStringLiteral("Enregistrer le signalement"), 4000)
        , m_list(QStringLiteral("Derniers signalements locaux"), reportColumns(), pageWidget()) {
        m_student =
            studentPicker(QStringLiteral("Élève concerné"), QStringLiteral("-- Sélectionner un élève --"));
        form()->addRow(checked(QStringLiteral("Élève concerné")), m_student);
        m_type = choiceSelector(QStringLiteral("Type de signalement"), reportTypes());
        form()->addRow(QStringLiteral("Type de signalement"), m_type, true);
        m_date = new DateField(QStringLiteral("Date"));
        // Proposed when the screen is built; clearForm() does not touch it, so a report on another
        // day's incident leaves that day in place for the next one.
        m_date->setIsoValue(today());
        form()->addRow(QStringLiteral("Date"), m_date, true);
        m_description = textArea(QStringLiteral("Description / Observation"), 4,
                                 QStringLiteral("Décrivez l'incident (min. 10 caractères)..."), 10);
        form()->addRow(checked(QStringLiteral("Description / Observation")), m_description);
        addList(m_list.card());
        reload();
    }

protected:
    QCoro::Task<> load() override {
        // Does its work at the first load only. The load after a save leaves the picker alone, so
        // dropping the student is up to clearForm().
        fillStudentsOnce(m_student, StudentStart::Nothing);
        m_list.setRows(recentReports(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        // Filled by position: student, type, description, date. The description stands before the
        // date here, the reverse of their order on the form.
        const Report report{m_student->selectedStudentId(), m_type->value(), m_description->text(),
                            m_date->isoValue()};
        if (report.studentId.isEmpty())
            co_return Outcome::refused(QStringLiteral("Sélectionnez un élève."));
        // Same rule as for the leave reason: ten characters after trimming both ends, so blanks
        // alone do not pass, while the text is stored as typed.
        if (report.description.trimmed().size() < 10)
            co_return Outcome::refused(QStringLiteral("Description trop courte (min 10 caractères)."));
        writeRecord(reportRecord(runtime::uuidV4(), report));
        co_return Outcome::savedWith(
            QStringLiteral("✅ Signalement enregistré et mis en file de synchronisation."));
    }

    void clearForm() override {
        m_description->clear();
        // An empty id takes the picker back to nobody, so the next report cannot silently go to
        // the same student. The type and the date are kept.
        m_student->selectStudent({});
    }

private:
    RecordList<ReportRow> m_list;
    StudentPicker* m_student;
    Selector* m_type;
    DateField* m_date;
    TextArea* m_description;
};

// ---- absence justification ----------------------------------------------------

class JustificationScreen final : public RegisterScreen {
public:
    inline static const QString kNoAbsence =
        QStringLiteral("Aucune absence non justifiée trouvée dans la base locale");

    // The one screen here without a table: the open absences fill the drop-down, and a justified
    // one should leave it when load() reads them again.
    explicit JustificationScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("📋 Justification des Absences"),
                   QStringLiteral("Enregistrer les justificatifs des absences passées pour régulariser "
                                  "le dossier de l'élève."),
                   QStringLiteral("Erreur chargement absents:"), false},
              QStringLiteral("Valider la Justification"), 5000) {
        m_absence = new Selector(QStringLiteral("Absence à régulariser"));
        form()->addRow(checked(QStringLiteral("Absence à régulariser")), m_absence);
        m_type = choiceSelector(QStringLiteral("Type de justificatif"), justificationTypes());
        form()->addRow(QStringLiteral("Type de justificatif"), m_type, true);
        m_details = textArea(QStringLiteral("Détails / Précisions"), 3,
                             QStringLiteral("Numéro de certificat médical, nom du médecin, observation..."));
        form()->addRow(QStringLiteral("Détails / Précisions"), m_details);
        // The form is enabled again after each save: with no absence left
        // there is nothing to justify.
        connect(this, &RecordFormScreen::saveFinished, this,
                [this] { submitButton()->setEnabled(!m_absences.isEmpty()); });
        // Comes after the connection above and after all fields exist; load() then fills the
        // drop-down and sets the state of the submit button.
        reload();
    }

protected:
    QCoro::Task<> load() override {
        // Emptied before the read. If openAbsences() throws, the list stays empty and write()
        // refuses, instead of using absences from an earlier load.
        m_absences.clear();
        m_absence->clear();
        m_absences = openAbsences(*context().db);
        // The items are added in the list's order, so position n in the drop-down is element n of
        // m_absences. write() relies on this, so sorting or filtering one without the other would
        // justify the wrong absence.
        for (const Absence& a : m_absences)
            m_absence->addItem(a.label(), a.attendanceId);
        // The notice takes position 0 with an empty id while m_absences has no element at all.
        // That is why write() tests the list and not just the position.
        if (m_absences.isEmpty())
            m_absence->addItem(kNoAbsence, QString());
        m_absence->setCurrentIndex(0);
        // Covers the state after a load; the saveFinished handler covers the moment after a save,
        // when the form is enabled again. Both use the same test.
        submitButton()->setEnabled(!m_absences.isEmpty());
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        const int chosen = m_absence->currentIndex();
        // A drop-down without a selection gives -1. The upper bound keeps at() in range should the
        // drop-down ever hold more items than the list.
        if (m_absences.isEmpty() || chosen < 0 || chosen >= m_absences.size())
            co_return Outcome::refused(QStringLiteral("Sélectionnez une absence à justifier."));
        // A copy, so the success message built further down does not depend on m_absences, which
        // load() empties and refills.
        const Absence absence = m_absences.at(chosen);
        // The record receives the label of the chosen proof, not its code, whereas the other
        // screens hand over the codes of their drop-downs. Renaming a label therefore changes what
        // later records contain.
        writeRecord(justificationRecord(
            runtime::uuidV4(),
            {absence, justificationTypes().shown(m_type->value()).label, m_details->text()}));
        co_return Outcome::savedWith(QStringLiteral("✅ Absence de ") + absence.studentName() +
                                     QStringLiteral(" du ") + frenchDate(absence.date) +
                                     QStringLiteral(" marquée comme justifiée."));
    }

    // The drop-down of absences is left to load(), and the type of proof stays for the next
    // absence.
    void clearForm() override { m_details->clear(); }

private:
    Selector* m_absence;
    Selector* m_type;
    TextArea* m_details;
    // The absences behind the drop-down, in the same order. Empty means there is nothing to
    // justify, and the button and write() both go by that.
    QList<Absence> m_absences;
};

// ---- early departure ------------------------------------------------------------

class DepartureScreen final : public RegisterScreen {
public:
    explicit DepartureScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("🚪 Sorties Anticipées & Sécurité Portail"),
                   QStringLiteral("Autorisation de départ d'élèves en cours de journée (éducateur / "
                                  "surveillance portail)."),
                   QStringLiteral("Erreur chargement sorties anticipées:"), false},
              QStringLiteral("Valider le Bon de Sortie"), 5000)
        , m_list(QStringLiteral("Sorties enregistrées aujourd'hui"), departureColumns(), pageWidget()) {
        // Without a placeholder the picker starts on the first student, as does the call in
        // load(). The user has to change it for anyone else.
        m_student = studentPicker(QStringLiteral("Élève à libérer"));
        form()->addRow(checked(QStringLiteral("Élève à libérer")), m_student);
        m_time = new TimeField(QStringLiteral("Heure de sortie effective"));
        // Read from the clock once, when the screen is built. Neither load() nor clearForm() sets
        // it again, so a later departure needs the time adjusted by hand.
        m_time->setTimeText(context.clock->clockTime());
        form()->addRow(QStringLiteral("Heure de sortie effective"), m_time, true);
        m_name = lineEdit(QStringLiteral("Nom de la personne accompagnatrice"), {},
                          QStringLiteral("ex: Kouassi Jean-Baptiste"));
        form()->addRow(checked(QStringLiteral("Nom de la personne accompagnatrice")), m_name);
        // Starts on the list's default, and its row is neither starred nor checked in write().
        m_relation = choiceSelector(QStringLiteral("Lien de parenté / Rôle"), collectorRelations());
        form()->addRow(QStringLiteral("Lien de parenté / Rôle"), m_relation);
        m_motif = lineEdit(QStringLiteral("Motif de la sortie"), {},
                           QStringLiteral("ex: Rendez-vous chez le dentiste, convocation administrative..."));
        form()->addRow(QStringLiteral("Motif de la sortie"), m_motif);
        addList(m_list.card());
        reload();
    }

protected:
    QCoro::Task<> load() override {
        // Selects the first student at the first load only, so the load after a save does not move
        // the picker off the student in use.
        fillStudentsOnce(m_student, StudentStart::First);
        m_list.setRows(recentDepartures(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        // Filled by position, with the time last although it comes second on the form. All five
        // values are texts, so the compiler would not notice two of them swapped.
        const Departure d{m_student->selectedStudentId(), m_name->text(), m_relation->value(),
                          m_motif->text(), m_time->timeText()};
        if (d.studentId.isEmpty())
            co_return Outcome::refused(QStringLiteral("Veuillez sélectionner un élève."));
        // A name made of blanks counts as missing. The reason for leaving has no such check and
        // may be empty.
        if (d.collectorName.trimmed().isEmpty())
            co_return Outcome::refused(
                QStringLiteral("Veuillez saisir le nom de la personne venant chercher l'élève."));
        writeRecord(departureRecord(runtime::uuidV4(), d));
        co_return Outcome::savedWith(
            QStringLiteral("✅ Autorisation de sortie anticipée validée et enregistrée."));
    }

    // The student, the time and the relation are kept; the name and the reason are emptied, so the
    // next pass needs its collector typed in.
    void clearForm() override {
        m_name->clear();
        m_motif->clear();
    }

private:
    RecordList<DepartureRow> m_list;
    StudentPicker* m_student;
    TimeField* m_time;
    QLineEdit* m_name;
    Selector* m_relation;
    QLineEdit* m_motif;
};

// ---- re-admission pass ------------------------------------------------------------

class ReadmissionScreen final : public RegisterScreen {
public:
    explicit ReadmissionScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("🎫 Billets d'Entrée & Reprise de Cours"),
                   QStringLiteral("Délivrance immédiate d'un bon d'admission en cours après absence ou "
                                  "retard (Éducateur / Vie scolaire)."),
                   QStringLiteral("Erreur chargement billets reprise:"), false},
              QStringLiteral("Délivrer le Billet d'Entrée"), 5000)
        , m_list(QStringLiteral("Derniers billets émis"), readmissionColumns(), pageWidget()) {
        m_student = studentPicker(QStringLiteral("Élève réadmis"));
        form()->addRow(checked(QStringLiteral("Élève réadmis")), m_student);
        m_date = new DateField(QStringLiteral("Date de réadmission"));
        m_date->setIsoValue(today());
        form()->addRow(QStringLiteral("Date de réadmission"), m_date, true);
        // This sentence is the field's starting content and not a hint, so it goes into the record
        // unless the user changes it. This class does not override clearForm(), so the reason is
        // not emptied here after a save.
        m_motif = lineEdit(QStringLiteral("Motif de régularisation"),
                           QStringLiteral("Absence justifiée par certificat / billet des parents"));
        form()->addRow(QStringLiteral("Motif de régularisation"), m_motif, true);
        m_decision =
            choiceSelector(QStringLiteral("Décision / Conditions de reprise"), readmissionDecisions());
        form()->addRow(QStringLiteral("Décision / Conditions de reprise"), m_decision);
        addList(m_list.card());
        reload();
    }

protected:
    QCoro::Task<> load() override {
        fillStudentsOnce(m_student, StudentStart::First);
        m_list.setRows(recentReadmissions(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        // The student is the only value tested below. The date and the reason have no test of
        // their own here; their rows carry the form's required flag instead.
        const Readmission r{m_student->selectedStudentId(), m_date->isoValue(), m_motif->text(),
                            m_decision->value()};
        if (r.studentId.isEmpty())
            co_return Outcome::refused(QStringLiteral("Veuillez sélectionner un élève."));
        // Each save gets a fresh UUID, so delivering the same pass twice makes two records, not an
        // update of the first.
        writeRecord(readmissionRecord(runtime::uuidV4(), r));
        co_return Outcome::savedWith(QStringLiteral("✅ Billet d'entrée en classe délivré avec succès."));
    }

private:
    RecordList<ReadmissionRow> m_list;
    StudentPicker* m_student;
    DateField* m_date;
    QLineEdit* m_motif;
    Selector* m_decision;
};

// ---- infirmary visit ----------------------------------------------------------------

class InfirmaryScreen final : public RegisterScreen {
public:
    explicit InfirmaryScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("🏥 Infirmerie Scolaire & Soins d'Urgence"),
                   QStringLiteral("Registre des passages à l'infirmerie, bilans de santé rapides et "
                                  "administration des soins hors-ligne."),
                   QStringLiteral("Erreur chargement infirmerie:"), false},
              QStringLiteral("Enregistrer le Passage Infirmerie"), 5000)
        , m_list(QStringLiteral("Dernières visites à l'infirmerie"), infirmaryColumns(), pageWidget()) {
        m_student = studentPicker(QStringLiteral("Élève ausculté"));
        form()->addRow(checked(QStringLiteral("Élève ausculté")), m_student);
        m_arrival = new TimeField(QStringLiteral("Heure d'arrivée"));
        // Proposed once, at the time the screen opens; it does not follow the clock afterwards,
        // and clearForm() leaves it alone.
        m_arrival->setTimeText(context.clock->clockTime());
        m_temperature = new kit::DecimalField(QStringLiteral("Température (°C)"));
        // One digit after the point, in line with the hint "37.8" and with the values the table
        // shows.
        m_temperature->setDecimals(1);
        m_temperature->setPlaceholderText(QStringLiteral("ex: 37.8"));
        // The arrival time is required and the temperature is not. A visit without one is accepted
        // by write(), and the table then shows the time alone when the row holds 0.
        form()->addRowPair(QStringLiteral("Heure d'arrivée"), m_arrival, true,
                           QStringLiteral("Température (°C)"), m_temperature, false);
        m_symptoms = textArea(QStringLiteral("Symptômes / Motif de la visite"), 2,
                              QStringLiteral("ex: Maux de tête violents, nausées après le sport..."));
        form()->addRow(checked(QStringLiteral("Symptômes / Motif de la visite")), m_symptoms);
        m_care = textArea(QStringLiteral("Soins administrés / Traitement"), 2,
                          QStringLiteral("ex: Paracétamol 500mg, repos 30 min, compresse fraîche..."));
        form()->addRow(checked(QStringLiteral("Soins administrés / Traitement")), m_care);
        m_decision = choiceSelector(QStringLiteral("Décision médicale / Orientation"), infirmaryDecisions());
        form()->addRow(QStringLiteral("Décision médicale / Orientation"), m_decision);
        m_parent = new QCheckBox(QStringLiteral("Parent ou tuteur prévenu par téléphone"));
        // The box carries its own label, so the accessible name is taken from that text and the
        // two cannot drift apart.
        m_parent->setAccessibleName(m_parent->text());
        form()->addWidget(m_parent);
        addList(m_list.card());
        reload();
    }

protected:
    QCoro::Task<> load() override {
        fillStudentsOnce(m_student, StudentStart::First);
        m_list.setRows(recentVisits(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        // Filled by position in the struct's order, not the form's: the decision comes before the
        // temperature, and the parent box closes the list.
        const InfirmaryVisit v{m_student->selectedStudentId(),
                               m_arrival->timeText(),
                               m_symptoms->text(),
                               m_care->text(),
                               m_decision->value(),
                               m_temperature->value(),
                               m_parent->isChecked()};
        // One message covers all three, so the user is not told which is missing. Symptoms or care
        // made only of blanks count as empty; the temperature and the parent box are left out, as
        // both are optional.
        if (v.studentId.isEmpty() || v.symptoms.trimmed().isEmpty() || v.care.trimmed().isEmpty())
            co_return Outcome::refused(QStringLiteral("Élève, symptômes et soins administrés sont requis."));
        writeRecord(infirmaryRecord(runtime::uuidV4(), v));
        co_return Outcome::savedWith(QStringLiteral("✅ Fiche de passage à l'infirmerie enregistrée."));
    }

    // What describes a single patient is reset. The parent box matters most: left ticked, it would
    // record a phone call for the next visit that nobody made. The student, the arrival time and
    // the decision stay as they are.
    void clearForm() override {
        m_symptoms->clear();
        m_care->clear();
        m_temperature->clear();
        m_parent->setChecked(false);
    }

private:
    RecordList<VisitRow> m_list;
    StudentPicker* m_student;
    TimeField* m_arrival;
    kit::DecimalField* m_temperature;
    TextArea* m_symptoms;
    TextArea* m_care;
    Selector* m_decision;
    QCheckBox* m_parent;
};

// ---- boarding roll ----------------------------------------------------------------------

class BoardingScreen final : public RegisterScreen {
public:
    explicit BoardingScreen(shell::AppContext& context)
        : RegisterScreen(
              context,
              Page{QStringLiteral("🛏️ Internat & Dortoirs Scolaires"),
                   QStringLiteral("Pointage des présences du soir, couvre-feu et suivi des résidents en "
                                  "dortoir hors-ligne."),
                   QStringLiteral("Erreur chargement internat:"), false},
              QStringLiteral("Enregistrer le Pointage Nuitée"), 4000)
        , m_list(QStringLiteral("Derniers pointages dortoirs"), boardingColumns(), pageWidget()) {
        m_student = studentPicker(QStringLiteral("Élève Interne"));
        form()->addRow(checked(QStringLiteral("Élève Interne")), m_student);
        // A real starting value, not a hint: it is saved as the room if left unchanged.
        m_room = lineEdit(QStringLiteral("Chambre / Pavillon"), QStringLiteral("Chambre 101 — Pavillon A"));
        form()->addRow(QStringLiteral("Chambre / Pavillon"), m_room, true);
        m_night = new DateField(QStringLiteral("Date de la nuitée"));
        // The proposed night is the calendar day on which the screen was built. A roll taken after
        // midnight therefore starts on the new day, and the date must be set back by hand for the
        // evening before.
        m_night->setIsoValue(today());
        form()->addRow(QStringLiteral("Date de la nuitée"), m_night, true);
        m_status = choiceSelector(QStringLiteral("Statut Présence Couvre-feu"), boardingStatuses());
        form()->addRow(QStringLiteral("Statut Présence Couvre-feu"), m_status);
        addList(m_list.card());
        reload();
    }

protected:
    QCoro::Task<> load() override {
        // The picker lists the same students as on the other screens; nothing here narrows it to
        // boarders.
        fillStudentsOnce(m_student, StudentStart::First);
        m_list.setRows(recentBoarding(*context().db));
        co_return;
    }

    QCoro::Task<Outcome> write() override {
        // The room and the night are not reset by this class, so the roll of one room can go on by
        // changing just the student and, where needed, the status.
        const BoardingCheck c{m_student->selectedStudentId(), m_room->text(), m_night->isoValue(),
                              m_status->value()};
        // Only a missing student is refused here. The status starts on its default, so an
        // untouched drop-down still gives a value to record.
        if (c.studentId.isEmpty())
            co_return Outcome::refused(QStringLiteral("Veuillez sélectionner un interne."));
        writeRecord(boardingRecord(runtime::uuidV4(), c));
        co_return Outcome::savedWith(QStringLiteral("✅ Pointage dortoir enregistré."));
    }

private:
    RecordList<BoardingRow> m_list;
    StudentPicker* m_student;
    QLineEdit* m_room;
    DateField* m_night;
    Selector* m_status;
};

} // namespace

// Like the functions below, returns a screen without a parent, so the caller must give it one or
// delete it. The screen goes on using the context for its loads and saves, so the context has to
// outlive it.
QWidget* newLeaveScreen(shell::AppContext& context) {
    return new LeaveScreen(context);
}
QWidget* newSubstitutionScreen(shell::AppContext& context) {
    return new SubstitutionScreen(context);
}
QWidget* newReportScreen(shell::AppContext& context) {
    return new ReportScreen(context);
}
QWidget* newJustificationScreen(shell::AppContext& context) {
    return new JustificationScreen(context);
}
QWidget* newDepartureScreen(shell::AppContext& context) {
    return new DepartureScreen(context);
}
QWidget* newReadmissionScreen(shell::AppContext& context) {
    return new ReadmissionScreen(context);
}
QWidget* newInfirmaryScreen(shell::AppContext& context) {
    return new InfirmaryScreen(context);
}
QWidget* newBoardingScreen(shell::AppContext& context) {
    return new BoardingScreen(context);
}

} // namespace brevaro::screens::schoollife
