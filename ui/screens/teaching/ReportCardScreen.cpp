/*
 * Shows one student's marks for one term as a report card that can be printed. studentChanged()
 * reads the grades, computes m_report and asks for a redraw; it overrides the base's hook and is
 * also connected to the term picker. fillDocument() then lays out the stored result without
 * reading the grades again. m_report ties these steps together: it is empty while no student is
 * chosen or after a failed read, and hasDocument() reports no document in that state.
 */
#include "ui/screens/teaching/ReportCardScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/Printing.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brevaro::screens::teaching {

namespace {

// Keeps a missing value apart from a real zero: an empty optional prints "-", while 0 goes through
// twoDecimals() like other numbers.
QString orDash(const std::optional<double>& value) {
    return value ? twoDecimals(*value) : QStringLiteral("-");
}

// With head set, the label gets a "kitRole" property that marks it as a caption rather than a
// value.
QLabel* cell(const QString& text, bool head = false) {
    auto* label = kit::plainLabel(text);
    if (head)
        label->setProperty("kitRole", QStringLiteral("label"));
    return label;
}

// Returns a box without a parent, so the caller must put it in a layout, which then takes it over.
// The minimum height of 40 on the line keeps room for a handwritten signature.
QWidget* signatureBox(const QString& title) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cell(title));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setProperty("kitRole", QStringLiteral("dashed"));
    line->setMinimumHeight(40);
    layout->addWidget(line);
    return box;
}

} // namespace

ReportCardScreen::ReportCardScreen(shell::AppContext& context, QWidget* parent)
    : StudentDocumentScreen(context,
                            {.title = QStringLiteral("📜 Bulletins de Notes & Livrets Scolaires"),
                             .subtitle = QStringLiteral(
                                 "Génération instantanée et impression des bulletins officiels en mode autonome."),
                             .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
                            {.printText = QStringLiteral("🖨️ Imprimer le Bulletin"), .placeholderText = kNoStudent},
                            QStringLiteral("Élève :"), parent) {
    m_terms = new kit::Selector(QStringLiteral("Période / Trimestre"));
    for (const TermInfo& t : terms())
        m_terms->addOption(t.label, t.code);
    choices()->addRow(QStringLiteral("Période / Trimestre :"), m_terms);
    // A new term needs the same work as a new student: the report is computed for one term, so it
    // has to be rebuilt, not just redrawn.
    connect(m_terms, &kit::Selector::valueChanged, this, &ReportCardScreen::studentChanged);
    // Called once the term picker is filled and connected, because studentChanged() reads m_terms
    // without a null check.
    reload();
}

void ReportCardScreen::studentChanged() {
    // Dropped before anything else, so that a failed read or an empty choice cannot leave the
    // previous student's report on show. The old error message goes with it.
    m_report.reset();
    banner()->clear();
    if (const Student* student = currentStudent()) {
        // First is the fallback when no term code equals the picker's value; fillDocument() falls
        // back the same way, to the first entry's print word.
        Term term = Term::First;
        for (const TermInfo& t : terms()) {
            if (t.code == m_terms->value())
                term = t.term;
        }
        try {
            const QList<StoredGrade> grades = TeachingStore(*context().db).gradesOfStudent(student->id);
            // Assigned only after both the read and the computation succeed; if either throws,
            // m_report stays empty and hasDocument() returns false.
            m_report = computeReport(grades, term, yearLabel(), context().clock->now().toUTC().date());
        } catch (const std::exception& error) {
            // An empty report must not go to paper as if the student had no mark.
            qWarning().noquote() << "Erreur chargement notes bulletin:" << QString::fromUtf8(error.what());
            banner()->showError(kUnreadable);
        }
    }
    // Runs on every path, failure included, so the panel also gets redrawn when there is no longer
    // a report to show.
    refreshDocument();
}

bool ReportCardScreen::hasDocument() const {
    // Both conditions protect fillDocument(), which dereferences the student and m_report
    // unchecked.
    return m_report.has_value() && currentStudent();
}

QString ReportCardScreen::printName() const {
    const Student* s = currentStudent();
    return QStringLiteral("Imprimer le bulletin — %1").arg(s ? s->displayName() : QString());
}

void ReportCardScreen::fillDocument(kit::PrintablePanel& panel) {
    // Precondition: hasDocument() is true. The class is looked up separately and may be null, in
    // which case its cell is left blank.
    const Student& student = *currentStudent();
    const DocumentClass* klass = currentClass();
    QString termWord = terms().first().printWord;
    for (const TermInfo& t : terms()) {
        if (t.code == m_terms->value())
            termWord = t.printWord;
    }

    auto* head = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(cell(QStringLiteral("République de Côte d'Ivoire")));
    left->addWidget(cell(QStringLiteral("Ministère de l'Éducation Nationale et de l'Alphabétisation")));
    left->addWidget(cell(QStringLiteral("Brevaro — Collège & Lycée")));
    auto* right = new QVBoxLayout;
    auto* badge = cell(QStringLiteral("BULLETIN DE NOTES DU ") + termWord + QStringLiteral(" TRIMESTRE"));
    badge->setProperty("kitRole", QStringLiteral("darkBadge"));
    right->addWidget(badge);
    right->addWidget(cell(QStringLiteral("Année Scolaire : ") + yearLabel()));
    // The stretch of 1 gives the left column the spare width and pushes the badge and school year
    // to the right edge.
    head->addLayout(left, 1);
    head->addLayout(right);
    panel.body()->addLayout(head);
    panel.addRule();

    auto* identity = new QGridLayout;
    identity->addWidget(cell(QStringLiteral("Nom & Prénoms :"), true), 0, 0);
    identity->addWidget(cell((student.lastName + QLatin1Char(' ') + student.firstName).toUpper()), 1, 0);
    identity->addWidget(cell(QStringLiteral("Classe :"), true), 0, 1);
    identity->addWidget(cell(klass ? klass->name : QString()), 1, 1);
    identity->addWidget(cell(QStringLiteral("Matricule National / Local :"), true), 0, 2);
    identity->addWidget(cell(studentNumber(student.id, 8)), 1, 2);
    panel.body()->addLayout(identity);

    auto* table = new QGridLayout;
    const QStringList heads{QStringLiteral("Discipline"), QStringLiteral("Note / 20"), QStringLiteral("Coeff"),
                            QStringLiteral("Points"), QStringLiteral("Appréciation du Professeur")};
    for (int c = 0; c < heads.size(); ++c)
        table->addWidget(cell(heads[c], true), 0, c);
    // Row 0 holds the headings, so the first subject goes in row 1. The five cells of each line
    // must follow the order of the headings.
    int row = 1;
    for (const ReportLine& line : m_report->lines) {
        table->addWidget(cell(line.subject), row, 0);
        // A subject without a mark still gets its line, with "-" in this column.
        table->addWidget(cell(orDash(line.mark)), row, 1);
        table->addWidget(cell(QString::number(line.coefficient)), row, 2);
        table->addWidget(cell(orDash(line.points())), row, 3);
        auto* remark = cell(line.remark());
        // font() gives read-only access, so the italic flag is set on a copy that is then handed
        // back to the label.
        QFont italic = remark->font();
        italic.setItalic(true);
        remark->setFont(italic);
        table->addWidget(remark, row, 4);
        ++row;
    }
    panel.body()->addLayout(table);
    panel.addRule();

    auto* summary = new QHBoxLayout;
    auto* totals = new QVBoxLayout;
    totals->addWidget(cell(QStringLiteral("Total des coefficients : ") + QString::number(m_report->totalCoefficients)));
    totals->addWidget(cell(QStringLiteral("Total des points obtenus : ") + twoDecimals(m_report->totalPoints)));
    summary->addLayout(totals, 1);
    summary->addWidget(cell(QStringLiteral("Moyenne Générale :"), true));
    // Without an average the text reads "N/A / 20", not a zero that could pass for a result.
    summary->addWidget(cell((m_report->average ? twoDecimals(*m_report->average) : QStringLiteral("N/A")) +
                            QStringLiteral(" / 20")));
    panel.body()->addLayout(summary);

    auto* signatures = new QHBoxLayout;
    signatures->addWidget(signatureBox(QStringLiteral("Le Professeur Principal :")));
    signatures->addWidget(signatureBox(QStringLiteral("Visa des Parents :")));
    signatures->addWidget(signatureBox(QStringLiteral("Le Chef d'Établissement :")));
    panel.body()->addLayout(signatures);
}

} // namespace brevaro::screens::teaching
