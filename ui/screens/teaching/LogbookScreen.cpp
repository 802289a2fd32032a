/*
 * Builds a form for recording one lesson with optional homework, and turns the latest lessons into
 * cards. Data runs from the widgets through write(), which trims and checks it, to
 * TeachingStore::recordLesson together with the sync object. load() goes the other way: it reads
 * the classes into the picker and the recent lessons into the card list. The constructor creates
 * the widgets before it calls reload(), because load(), write() and clearForm() dereference them
 * unchecked.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/LogbookScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/Clock.h"
#include "ui/screens/teaching/TeachingStore.h"
#include "ui/shell/AppContext.h"

#include <QDateTime>
#include <QLineEdit>

namespace brevaro::screens::teaching {

namespace {

constexpr int kMessageMs = 5000;

// The content on one line, as the list shows it.
QString firstLine(const QString& text) {
    // Field 0 of the text split at newlines: "Rappel\nExercices 4 et 7" gives "Rappel", and a text
    // without a newline comes back whole, less its outer spaces.
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

kit::RecentRecord recentRecord(const RecentLesson& lesson) {
    QString detail = lesson.className + QStringLiteral(" · ") + lesson.lessonDate + QStringLiteral(" · ") +
                     lesson.subject + QLatin1Char('\n') + firstLine(lesson.content);
    // write() stores the due date even when no homework was typed, since that field is prefilled.
    // The homework text therefore decides whether the line appears, and a lesson without homework
    // shows no stray date.
    if (!lesson.homework.isEmpty()) {
        detail += QStringLiteral("\n📝 Devoir : ") + lesson.homework + QStringLiteral(" (pour le ") + lesson.dueDate +
                  QLatin1Char(')');
    }
    return {.title = lesson.title, .detail = detail, .figure = {}, .delivered = lesson.delivered, .status = {}};
}

} // namespace

// The texts handed to the base include kNotSaved as the failure message, so write() has no error
// text of its own for a failed save.
LogbookScreen::LogbookScreen(shell::AppContext& context, QWidget* parent)
    : RecordFormScreen(
          context,
          {.title = QStringLiteral("📖 Cahier de Textes & Journal de Classe"),
           .subtitle = QStringLiteral(
               "Enregistrement des leçons dispensées, compétences abordées et devoirs à la maison hors-ligne."),
           .loadFailureLine = QStringLiteral("Erreur chargement cahier de texte:")},
          {.formTitle = QStringLiteral("Nouvelle séance"),
           .submitText = QStringLiteral("Publier dans le Cahier de Textes"),
           .busyText = QStringLiteral("Publication..."),
           .recentTitle = QStringLiteral("Dernières séances enregistrées"),
           .recentEmptyText = {},
           .failureLine = QStringLiteral("Erreur sauvegarde cahier de texte:"),
           .failureMessage = kNotSaved},
          parent) {
    formCard()->setSuccessDelay(kMessageMs);
    kit::Form* f = form();
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_subjects = new kit::Selector(QStringLiteral("Discipline / Matière"));
    // Label and value are the same string, so the subject stored with a lesson is exactly the text
    // shown in the list.
    for (const QString& subject : logbookSubjects())
        m_subjects->addOption(subject, subject);
    m_lessonDate = new kit::DateField(QStringLiteral("Date de la séance"));
    m_lessonDate->setIsoValue(context.clock->today());
    m_title = new QLineEdit;
    m_title->setAccessibleName(QStringLiteral("Titre de la leçon / Chapitre"));
    m_title->setPlaceholderText(QStringLiteral("ex: Chapitre 3 — Les équations différentielles du second ordre"));
    m_content = new kit::TextArea(QStringLiteral("Contenu détaillé & Déroulement de la séance"), 3);
    m_content->setPlaceholderText(QStringLiteral(
        "ex: Rappel du cours précédent, démonstration du théorème, exercices d'application N° 4 et 7 p. 112..."));
    // The checks are the screen's own, with its one message: no row is "required" here.
    f->addRow(QStringLiteral("Classe *"), m_classes);
    f->addRow(QStringLiteral("Discipline / Matière *"), m_subjects);
    f->addRow(QStringLiteral("Date de la séance *"), m_lessonDate);
    f->addRow(QStringLiteral("Titre de la leçon / Chapitre *"), m_title);
    f->addRow(QStringLiteral("Contenu détaillé & Déroulement de la séance *"), m_content);

    auto* homeworkBlock = new kit::Card(QStringLiteral("Travail à faire / Devoir à la maison (Optionnel)"));
    auto* homeworkForm = new kit::Form;
    m_homework = new QLineEdit;
    m_homework->setAccessibleName(QStringLiteral("Travail à faire / Devoir à la maison"));
    m_homework->setPlaceholderText(QStringLiteral("ex: Faire les exercices 10 et 11 page 114 pour le prochain cours"));
    m_dueDate = new kit::DateField(QStringLiteral("À rendre pour le"));
    // Homework is optional, so its date may be blanked too.
    m_dueDate->setEmptyAllowed(true);
    // One week after the current UTC date, rolling over month ends: on 2024-03-28 the field starts
    // at 2024-04-04.
    m_dueDate->setIsoValue(context.clock->now().toUTC().date().addDays(7).toString(Qt::ISODate));
    homeworkForm->addRow(QStringLiteral("Travail à faire"), m_homework);
    homeworkForm->addRow(QStringLiteral("À rendre pour le :"), m_dueDate);
    homeworkBlock->addWidget(homeworkForm);
    f->addWidget(homeworkBlock);
    // Stays last: load() fills m_classes, which must exist by then.
    reload();
}

QCoro::Task<> LogbookScreen::load() {
    const TeachingStore store(*context().db);
    offerClasses(*m_classes, store.classes());
    QList<kit::RecentRecord> records;
    for (const RecentLesson& lesson : store.recentLessons())
        records.append(recentRecord(lesson));
    recentCard()->setRecords(records);
    // The section is there only once something was recorded.
    recentCard()->setVisible(!records.isEmpty());
    // With no co_await in the body, this statement is what makes the function a coroutine able to
    // return a Task.
    co_return;
}

QCoro::Task<common::RecordFormScreen::Outcome> LogbookScreen::write() {
    const Lesson lesson{.classId = m_classes->value(),
                        .subject = m_subjects->value(),
                        .lessonDate = m_lessonDate->isoValue(),
                        .title = m_title->text().trimmed(),
                        .content = m_content->text().trimmed(),
                        .homework = m_homework->text().trimmed(),
                        .dueDate = m_dueDate->isoValue()};
    // The texts were trimmed above, so a title of three spaces arrives here as "" and is refused
    // like a missing one. Homework is not tested, being optional.
    if (lesson.classId.isEmpty() || lesson.title.isEmpty() || lesson.content.isEmpty())
        co_return Outcome::refused(kRequired);
    // An exception thrown here is not caught: it leaves through the task to whoever awaits it, and
    // the success outcome below is never reached.
    TeachingStore(*context().db).recordLesson(*context().sync, lesson);
    co_return Outcome::savedWith(kSaved);
}

// Class, subject and both dates keep their values, so several lessons for the same class can be
// entered in a row. Adding a field means deciding whether it belongs to this reset.
void LogbookScreen::clearForm() {
    m_title->clear();
    m_content->clear();
    m_homework->clear();
}

} // namespace brevaro::screens::teaching
