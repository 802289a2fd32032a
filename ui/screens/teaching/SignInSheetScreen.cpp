/*
 * Produces a printable attendance sheet for one class, with a tick box and signature space per
 * student. load() fetches the classes, loadClass() fetches the chosen class's students, and
 * refreshDocument() asks for a redraw through the base screen. fillDocument() builds the sheet
 * from the cached m_classList and m_students plus the title and date fields, so editing those two
 * fields needs no database read. Whether there is a sheet at all depends on currentClass() finding
 * the picker's value in m_classList.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/SignInSheetScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/Printing.h"
#include "ui/shell/AppContext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brevaro::screens::teaching {

namespace {

// The role is set only when given, so ordinary text carries no "kitRole" from here.
QLabel* text(const QString& value, const QString& role = {}) {
    auto* label = kit::plainLabel(value);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    return label;
}

// The box has no parent when returned; the layout it is added to takes it over. Its 40-high line
// leaves space to sign above it.
QWidget* signatureArea(const QString& title) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(title));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setProperty("kitRole", QStringLiteral("dashed"));
    line->setMinimumHeight(40);
    layout->addWidget(line);
    return box;
}

} // namespace

SignInSheetScreen::SignInSheetScreen(shell::AppContext& context, QWidget* parent)
    : DocumentScreen(context,
                     {.title = QStringLiteral("📋 Feuilles d'Émargement & Listes Officielles"),
                      .subtitle = QStringLiteral(
                          "Génération et impression hors-ligne des fiches de présence d'examen, conseils et cours."),
                      .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
                     {.printText = QStringLiteral("🖨️ Imprimer la Feuille"), .placeholderText = {}},
                     parent) {
    auto* settings = new kit::Card;
    auto* form = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    m_title = new QLineEdit(QStringLiteral("Feuille d'Émargement / Évaluation Trimestrielle"));
    m_title->setAccessibleName(QStringLiteral("Titre du document"));
    m_date = new kit::DateField(QStringLiteral("Date"));
    m_date->setIsoValue(context.clock->today());
    form->addRow(QStringLiteral("Classe :"), m_classes);
    form->addRow(QStringLiteral("Titre du document :"), m_title);
    form->addRow(QStringLiteral("Date :"), m_date);
    settings->addWidget(form);
    // The choices share the page with the sheet on screen, so they are marked to stay off the
    // paper.
    runtime::markNotPrinted(settings);
    body()->addWidget(settings);
    body()->addWidget(documentArea(), 1);

    // A new class needs its students read again, whereas a new title or date only changes text and
    // goes straight to the redraw. The connections come after the starting date is set, so that
    // assignment does not trigger a redraw.
    connect(m_classes, &kit::Selector::valueChanged, this, &SignInSheetScreen::loadClass);
    connect(m_title, &QLineEdit::textChanged, this, &SignInSheetScreen::refreshDocument);
    connect(m_date, &kit::DateField::isoValueChanged, this, &SignInSheetScreen::refreshDocument);
    reload();
}

QCoro::Task<> SignInSheetScreen::load() {
    // Filled before the picker: offering classes can change its value, which runs loadClass(), and
    // that looks the value up in this list.
    m_classList = TeachingStore(*context().db).documentClasses();
    offerClasses(*m_classes, m_classList);
    // Called directly, so the students are read even if the picker kept its value and sent no
    // signal.
    loadClass();
    co_return;
}

void SignInSheetScreen::loadClass() {
    // Emptied first, so the previous class's students never appear under the new class's name, nor
    // stay when no class is chosen.
    m_students.clear();
    if (currentClass()) {
        try {
            m_students = TeachingStore(*context().db).documentStudents(m_classes->value());
        } catch (const std::exception& error) {
            showLoadFailure(QStringLiteral("Erreur chargement élèves:"), error);
        }
    }
    refreshDocument();
}

// The pointer leads into m_classList and is valid only until load() replaces that list, so use it
// at once and do not keep it. It is null when no class has the picker's value as its id.
const DocumentClass* SignInSheetScreen::currentClass() const {
    for (const DocumentClass& c : m_classList) {
        if (c.id == m_classes->value())
            return &c;
    }
    return nullptr;
}

bool SignInSheetScreen::hasDocument() const {
    // A class is enough: one without students still gives a sheet, with its header, a count of 0
    // and no rows under the headings.
    return currentClass() != nullptr;
}

QString SignInSheetScreen::printName() const {
    const DocumentClass* c = currentClass();
    return QStringLiteral("Imprimer la feuille d'émargement — %1").arg(c ? c->name : QString());
}

void SignInSheetScreen::fillDocument(kit::PrintablePanel& panel) {
    // Dereferenced without a test, which relies on hasDocument() being true when this runs.
    const DocumentClass& klass = *currentClass();
    auto* head = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(text(QStringLiteral("Brevaro — Établissement Scolaire"), QStringLiteral("eyebrow")));
    left->addWidget(text(m_title->text()));
    left->addWidget(text(QStringLiteral("Classe : ") + klass.name + QStringLiteral(" | Année scolaire : ") +
                         documentYear(klass.schoolYear)));
    auto* right = new QVBoxLayout;
    // Converts the field's ISO text for the reader: "2024-03-05" prints as "05/03/2024". An empty
    // or unreadable date is an invalid QDate, whose text is empty, so only the "Date : " caption
    // remains.
    const QDate day = QDate::fromString(m_date->isoValue(), Qt::ISODate);
    right->addWidget(text(QStringLiteral("Date : ") + day.toString(QStringLiteral("dd/MM/yyyy"))));
    right->addWidget(text(QStringLiteral("Effectif : %1 élèves").arg(m_students.size())));
    head->addLayout(left, 1);
    head->addLayout(right);
    panel.body()->addLayout(head);
    panel.addRule();

    auto* table = new QGridLayout;
    const QStringList heads{QStringLiteral("N°"), QStringLiteral("Nom & Prénom de l'élève"),
                            QStringLiteral("Matricule"), QStringLiteral("Présence"),
                            QStringLiteral("Signature / Émargement")};
    for (int c = 0; c < heads.size(); ++c)
        table->addWidget(text(heads[c], QStringLiteral("label")), 0, c);
    // Serves as both the grid row and the printed number: headings take row 0, so the first
    // student is in row 1 and is numbered 1.
    int row = 1;
    for (const Student& s : m_students) {
        table->addWidget(text(QString::number(row)), row, 0);
        table->addWidget(text((s.lastName + QLatin1Char(' ') + s.firstName).toUpper()), row, 1);
        auto* number = text(studentNumber(s.id, 6));
        // A fixed-width font lines the characters of the numbers up from row to row.
        number->setFont(kit::monoFont());
        table->addWidget(number, row, 2);
        table->addWidget(text(QStringLiteral("☐")), row, 3);
        // Intentionally blank, to be signed by hand on paper.
        table->addWidget(text(QString()), row, 4);
        ++row;
    }
    // Column 4 is the signature column; as the one column with a stretch, it takes the spare
    // width.
    table->setColumnStretch(4, 1);
    panel.body()->addLayout(table);

    auto* signatures = new QHBoxLayout;
    signatures->addWidget(signatureArea(QStringLiteral("Surveillant / Responsable de Salle :")));
    // The stretch between the two boxes pushes them to opposite edges of the sheet.
    signatures->addStretch(1);
    signatures->addWidget(signatureArea(QStringLiteral("Visa de la Direction des Études :")));
    panel.body()->addLayout(signatures);
}

} // namespace brevaro::screens::teaching
