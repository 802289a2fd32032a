/*
 * Lets one exam session be entered for a whole class and recorded in a single call. load() offers
 * the classes, then loadStudents() builds one grid row per student and loadRecent() fills the list
 * below. m_students keeps the grid order and m_rows maps a student id to that row's two widgets;
 * loadStudents() rebuilds both together with the grid, and saveSession() relies on each student
 * having a row. Saving reads the widgets, checks the scores and calls recordExamSession() once;
 * then the recent list is read again.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/ExamScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/RecordCards.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/Printer.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::teaching {

namespace {

constexpr int kMessageMs = 5000;

QString gridTitle(qsizetype count) {
    return QStringLiteral("Saisie des Notes & Mentions (%1 élèves)").arg(count);
}

QLabel* columnHead(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("kitRole", QStringLiteral("label"));
    return label;
}

kit::RecentRecord recentRecord(const RecentExamResult& r) {
    return {.title = r.studentName,
            .detail = labelOf(examTypes(), r.examType) + QStringLiteral(" · ") + labelOf(mentions(), r.mention),
            .figure = twoDecimals(r.score) + QStringLiteral(" / 20"),
            .delivered = r.delivered,
            .status = r.delivered ? QStringLiteral("✅") : QStringLiteral("⏳ En attente")};
}

} // namespace

QString ExamScreen::savedMessage(qsizetype count) {
    return QStringLiteral("✅ %1 résultat(s) d'examen enregistrés et prêts à synchroniser.").arg(count);
}

ExamScreen::ExamScreen(shell::AppContext& context, QWidget* parent)
    : Screen(context,
             {.title = QStringLiteral("🏆 Résultats d'Examens & Jurys Blancs"),
              .subtitle = QStringLiteral(
                  "Saisie des résultats d'examens officiels et jurys d'examens blancs hors-ligne."),
              .loadFailureLine = QStringLiteral("Erreur chargement examens:")},
             parent) {
    banner()->setAutoClearDelay(kMessageMs);
    m_print = kit::makeButton(QStringLiteral("🖨️ Imprimer les résultats"), kit::ButtonKind::Secondary);
    header()->addAction(m_print);

    auto* choice = new kit::Card;
    auto* form = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_types = new kit::Selector(QStringLiteral("Session / Type d'Examen"));
    for (const Choice& t : examTypes())
        m_types->addOption(t.label, t.code);
    form->addRow(QStringLiteral("Classe"), m_classes);
    form->addRow(QStringLiteral("Session / Type d'Examen"), m_types);
    choice->addWidget(form);
    body()->addWidget(choice);

    m_gridCard = new kit::Card(gridTitle(0));
    auto* gridHost = new QWidget;
    m_grid = new QGridLayout(gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setColumnStretch(1, 1);
    m_gridCard->addWidget(gridHost);
    m_save = kit::makeButton(QStringLiteral("💾 Enregistrer la session"), kit::ButtonKind::Primary);
    m_gridCard->addWidget(m_save);
    body()->addWidget(m_gridCard);

    m_recent = new kit::RecentRecordsCard(QStringLiteral("Derniers résultats saisis localement"),
                                          QStringLiteral("Aucun résultat saisi sur ce poste."));
    body()->addWidget(m_recent);
    body()->addStretch(1);

    // A new class starts from empty entries; another exam type keeps them.
    connect(m_classes, &kit::Selector::valueChanged, this, &ExamScreen::loadStudents);
    connect(m_save, &QPushButton::clicked, this, &ExamScreen::saveSession);
    connect(m_print, &QPushButton::clicked, this, &ExamScreen::print);
    reload();
}

QCoro::Task<> ExamScreen::load() {
    const TeachingStore store(*context().db);
    offerClasses(*m_classes, store.classes());
    // Called directly so that the grid is built whether or not offering the classes changed the
    // picker's value and fired the signal.
    loadStudents();
    loadRecent();
    co_return;
}

// Also called after a save, so that the first result ever recorded brings the card into view;
// without records the card is hidden.
void ExamScreen::loadRecent() {
    QList<kit::RecentRecord> records;
    for (const RecentExamResult& r : TeachingStore(*context().db).recentExamResults())
        records.append(recentRecord(r));
    m_recent->setRecords(records);
    m_recent->setVisible(!records.isEmpty());
}

void ExamScreen::loadStudents() {
    // takeAt() hands over the layout item, and deleting that item leaves its widget alive, so both
    // are deleted. The loop ends when takeAt(0) returns null.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The rows point at widgets that were just deleted, so they must go at the same time.
    m_rows.clear();
    m_students.clear();
    const QString classId = m_classes->value();
    if (!classId.isEmpty()) {
        try {
            m_students = TeachingStore(*context().db).students(classId);
        } catch (const std::exception& error) {
            showLoadFailure(QStringLiteral("Erreur chargement examens:"), error);
        }
    }
    // Reached after a failed read too: students() threw before the assignment, so the list is
    // still empty and the title says 0.
    m_gridCard->setTitle(gridTitle(m_students.size()));
    if (m_students.isEmpty())
        return;
    m_grid->addWidget(columnHead(QStringLiteral("#")), 0, 0);
    m_grid->addWidget(columnHead(QStringLiteral("Élève")), 0, 1);
    m_grid->addWidget(columnHead(QStringLiteral("Note / Moyenne (/20)")), 0, 2);
    m_grid->addWidget(columnHead(QStringLiteral("Mention / Décision")), 0, 3);
    int line = 1;
    for (const Student& student : m_students) {
        const QString name = student.displayName();
        auto* score = new QLineEdit;
        score->setPlaceholderText(QStringLiteral("ex: 14.50"));
        score->setAccessibleName(QStringLiteral("Note / Moyenne (/20) — %1").arg(name));
        auto* mention = new kit::Selector(QStringLiteral("Mention / Décision — %1").arg(name));
        for (const Choice& m : mentions())
            mention->addOption(m.label, m.code);
        mention->setValue(mentionFor(std::nullopt));
        auto* label = kit::plainLabel(name);
        label->setBuddy(score);
        m_grid->addWidget(kit::plainLabel(QString::number(line)), line, 0);
        m_grid->addWidget(label, line, 1);
        m_grid->addWidget(score, line, 2);
        m_grid->addWidget(mention, line, 3);
        // A new score proposes its mention, over any chosen by hand.
        connect(score, &QLineEdit::textChanged, mention,
                [mention](const QString& text) { mention->setValue(mentionFor(readScore(text))); });
        m_rows.insert(student.id, {score, mention});
        ++line;
    }
}

// Nothing is written until the whole grid has been read. With 12, a blank and 21 in three rows, 12
// is collected, the blank is skipped, and 21 ends the save with the off-scale warning, so not even
// the 12 is recorded.
void ExamScreen::saveSession() {
    QList<ExamResult> results;
    // Read once, so every result of the session carries the same date.
    const QString today = context().clock->today();
    for (const Student& student : m_students) {
        const Row row = m_rows.value(student.id);
        const std::optional<double> score = readScore(row.score->text());
        if (!score)
            continue;
        if (!isWithinScale(*score)) {
            banner()->showBriefly(kit::Banner::Kind::Warning, kOffScale);
            return;
        }
        // The mention is read from the drop-down, not recomputed: one chosen after the score was
        // typed is what gets saved.
        results.append({student.id, m_types->value(), *score, row.mention->value(), today});
    }
    // Covers an empty class as well as a grid without a readable score.
    if (results.isEmpty()) {
        banner()->showBriefly(kit::Banner::Kind::Warning, kNoScore);
        return;
    }
    try {
        TeachingStore::recordExamSession(context(), results);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Erreur sauvegarde résultats d'examen:" << QString::fromUtf8(error.what());
        banner()->showBriefly(kit::Banner::Kind::Error, kNotSaved);
        return;
    }
    banner()->showBriefly(kit::Banner::Kind::Success, savedMessage(results.size()));
    // The results are already stored here, so a failure to reread the list is only logged and the
    // success message stands.
    try {
        loadRecent();
    } catch (const std::exception& error) {
        qWarning().noquote() << "Erreur chargement examens:" << QString::fromUtf8(error.what());
    }
}

void ExamScreen::print() {
    // Without a printer in the context the button does nothing.
    if (context().printer)
        context().printer->print(this);
}

// An unknown id yields a default Row, hence null; a pointer returned here is valid only until
// loadStudents() next rebuilds the grid.
QLineEdit* ExamScreen::scoreField(const QString& studentId) const {
    return m_rows.value(studentId).score;
}

kit::Selector* ExamScreen::mentionPicker(const QString& studentId) const {
    return m_rows.value(studentId).mention;
}

} // namespace brevaro::screens::teaching
