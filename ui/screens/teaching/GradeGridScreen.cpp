/*
 * Shows a class's marks for today in one subject and stores a mark as it is typed, without a save
 * button. load() offers the classes and calls loadStudents(), which also runs when the class or
 * the subject changes and rebuilds the grid from the store. m_students, m_rows and m_held describe
 * that one grid and are cleared together. An edit goes through scoreEdited(): it is parsed,
 * checked against the scale, recorded, and then kept in m_held, from which showHeld() restores a
 * row.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/GradeGridScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/SyncEngine.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace brevaro::screens::teaching {

namespace {

// Up to ten significant digits without trailing zeros: 14.5 gives "14.5" and 14.0 gives "14".
QString scoreText(double score) {
    return QString::number(score, 'g', 10);
}

QLabel* columnHead(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("kitRole", QStringLiteral("label"));
    return label;
}

} // namespace

GradeGridScreen::GradeGridScreen(shell::AppContext& context, QWidget* parent)
    : Screen(context,
             {.title = QStringLiteral("📚 Grille de notes (Hors-Ligne)"),
              .subtitle = {},
              .loadFailureLine = QStringLiteral("Erreur chargement classes:"),
              // The grid's badge has its own words.
              .offlineBadge = false},
             parent) {
    auto* choice = new kit::Card;
    auto* form = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_subjects = new kit::Selector(QStringLiteral("Matière"));
    for (const GradeSubject& s : gradeSubjects())
        m_subjects->addOption(s.label, s.code);
    form->addRow(QStringLiteral("Classe"), m_classes);
    form->addRow(QStringLiteral("Matière"), m_subjects);
    choice->addWidget(form);
    body()->addWidget(choice);

    m_card = new kit::Card;
    m_gridHost = new QWidget;
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setColumnStretch(0, 1);
    m_card->addWidget(m_gridHost);
    m_empty = kit::plainLabel(kNoStudent);
    m_empty->hide();
    m_card->addWidget(m_empty);
    body()->addWidget(m_card);
    body()->addStretch(1);

    connect(m_classes, &kit::Selector::valueChanged, this, &GradeGridScreen::loadStudents);
    connect(m_subjects, &kit::Selector::valueChanged, this, &GradeGridScreen::loadStudents);
    // Sets the badge for the current state; networkChanged() handles later changes.
    showOffline(!isOnline());
    reload();
}

void GradeGridScreen::networkChanged(bool online) {
    showOffline(!online);
}

void GradeGridScreen::showOffline(bool offline) {
    if (!offline) {
        header()->setBadge(nullptr);
        return;
    }
    auto* badge = new kit::Badge(kOfflineText, kit::Tone::Amber);
    badge->setDot(true);
    header()->setBadge(badge);
}

QCoro::Task<> GradeGridScreen::load() {
    offerClasses(*m_classes, TeachingStore(*context().db).classes());
    loadStudents();
    co_return;
}

// The widgets are deleted at once, so m_rows, which points at them, cannot be left filled.
void GradeGridScreen::clearGrid() {
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_students.clear();
    m_held.clear();
}

void GradeGridScreen::loadStudents() {
    clearGrid();
    m_empty->hide();
    const QString classId = m_classes->value();
    if (classId.isEmpty())
        return;
    const QString today = context().clock->today();
    try {
        const TeachingStore store(*context().db);
        m_students = store.students(classId);
        m_held = store.gradesOf(m_subjects->value(), today);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Erreur chargement élèves/notes:" << QString::fromUtf8(error.what());
        // students() may have succeeded before gradesOf() threw, so m_students can be filled while
        // no row exists. m_empty stays hidden: a failed read is not shown as an empty class.
        m_students.clear();
        m_held.clear();
        return;
    }
    if (m_students.isEmpty()) {
        m_empty->show();
        return;
    }
    m_grid->addWidget(columnHead(QStringLiteral("Élève")), 0, 0);
    m_grid->addWidget(columnHead(QStringLiteral("Note / 20")), 0, 1);
    m_grid->addWidget(columnHead(QStringLiteral("Statut")), 0, 2);
    int line = 1;
    for (const Student& student : m_students) {
        const QString name = student.displayName();
        auto* label = kit::plainLabel(name);
        auto* field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Ex: 14.5"));
        // The field is the student's mark: its name says whose.
        field->setAccessibleName(QStringLiteral("Note / 20 — %1").arg(name));
        label->setBuddy(field);
        auto* status = kit::plainLabel();
        status->setAccessibleName(QStringLiteral("Statut — %1").arg(name));
        m_grid->addWidget(label, line, 0);
        m_grid->addWidget(field, line, 1);
        m_grid->addWidget(status, line, 2);
        // Inserted first, because showHeld() finds the widgets through m_rows.
        m_rows.insert(student.id, {field, status});
        showHeld(student.id);
        // A copy for the lambda, since the student reference lives only for this pass. textEdited
        // fires for the user's typing and not for setText(), so showHeld() can fill the field
        // without recording anything.
        const QString id = student.id;
        connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) { scoreEdited(id, text); });
        ++line;
    }
}

// Looks the entry up rather than taking a default value, so a held 0 shows as "0" and saved, while
// a missing mark leaves the field blank with "-".
void GradeGridScreen::showHeld(const QString& studentId) {
    const Row row = m_rows.value(studentId);
    const auto held = m_held.constFind(studentId);
    const bool has = held != m_held.constEnd();
    row.field->setText(has ? scoreText(*held) : QString());
    row.status->setText(has ? kSaved : kNone);
}

// Runs at each edit, so partial text can be recorded: typing 145 records 1, then 14, and at 145
// shows kOffScale while m_held stays at 14.
void GradeGridScreen::scoreEdited(const QString& studentId, const QString& text) {
    const Row row = m_rows.value(studentId);
    // Null when the id has no row in the grid.
    if (!row.field)
        return;
    // A mark cannot be removed: an emptied field shows the held one again.
    if (text.trimmed().isEmpty()) {
        showHeld(studentId);
        return;
    }
    const std::optional<double> score = readScore(text);
    if (!score)
        return;
    if (!isWithinScale(*score)) {
        row.status->setText(kOffScale);
        return;
    }
    const Grade grade{studentId, m_subjects->value(), *score, context().clock->today()};
    try {
        TeachingStore(*context().db).recordGrade(*context().sync, grade);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Erreur sauvegarde note:" << QString::fromUtf8(error.what());
        row.status->setText(kNotSaved);
        return;
    }
    // Only after recordGrade() returns: when it throws, m_held keeps the previous mark, and
    // emptying the field brings that one back.
    m_held.insert(studentId, *score);
    row.status->setText(kSaved);
}

QLineEdit* GradeGridScreen::scoreField(const QString& studentId) const {
    return m_rows.value(studentId).field;
}

QString GradeGridScreen::statusOf(const QString& studentId) const {
    const QLabel* status = m_rows.value(studentId).status;
    return status ? status->text() : QString();
}

// isHidden() reflects the label's own hide() and show(); isVisible() would also be false while the
// window is not on screen.
QString GradeGridScreen::emptyText() const {
    return m_empty->isHidden() ? QString() : m_empty->text();
}

} // namespace brevaro::screens::teaching
