/*
 * Puts a class picker and a student picker above a printable document and rebuilds the document
 * when either changes. load() fills the classes, then loadStudents() fills the students of the
 * chosen class and ends in studentChanged(), which refreshes the document. The chosen class and
 * student are looked up by id in the two lists held here, so those lists must match what the
 * pickers offer.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/StudentDocumentScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/runtime/Printing.h"
#include "ui/shell/AppContext.h"

namespace brevaro::screens::teaching {

StudentDocumentScreen::StudentDocumentScreen(shell::AppContext& context, Page page, Document document,
                                             const QString& studentLabel, QWidget* parent)
    : DocumentScreen(context, std::move(page), std::move(document), parent) {
    auto* card = new kit::Card;
    m_choices = new kit::Form;
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe"));
    // The form row shows the label as passed, while the selector gets it without " :", so "Élève
    // :" becomes "Élève".
    m_students = new kit::Selector(QString(studentLabel).remove(QStringLiteral(" :")));
    m_choices->addRow(QStringLiteral("Classe :"), m_classes);
    m_choices->addRow(studentLabel, m_students);
    card->addWidget(m_choices);
    runtime::markNotPrinted(card);
    body()->addWidget(card);
    body()->addWidget(documentArea(), 1);

    connect(m_classes, &kit::Selector::valueChanged, this, &StudentDocumentScreen::loadStudents);
    connect(m_students, &kit::Selector::valueChanged, this, &StudentDocumentScreen::studentChanged);
}

QCoro::Task<> StudentDocumentScreen::load() {
    m_classList = TeachingStore(*context().db).documentClasses();
    offerClasses(*m_classes, m_classList);
    loadStudents();
    co_return;
}

// Empties the list first, so that no class or a failed read leaves no student; the document is
// refreshed in those cases too.
void StudentDocumentScreen::loadStudents() {
    m_studentList.clear();
    const QString classId = m_classes->value();
    if (!classId.isEmpty()) {
        try {
            m_studentList = TeachingStore(*context().db).documentStudents(classId);
        } catch (const std::exception& error) {
            showLoadFailure(QStringLiteral("Erreur chargement élèves:"), error);
        }
    }
    QList<QPair<QString, QString>> options;
    for (const Student& s : m_studentList)
        options.append({s.displayName(), s.id});
    {
        // Both calls can change the selector's value; with its signals blocked, the refresh comes
        // once, from the call at the end.
        const QSignalBlocker quiet(m_students);
        m_students->setOptions(options);
        // The first student is chosen unless the one shown is still in the class.
        if (!m_studentList.isEmpty() && !currentStudent())
            m_students->setValue(m_studentList.first().id);
    }
    studentChanged();
}

void StudentDocumentScreen::studentChanged() {
    refreshDocument();
}

bool StudentDocumentScreen::hasDocument() const {
    return currentStudent() != nullptr;
}

const DocumentClass* StudentDocumentScreen::currentClass() const {
    for (const DocumentClass& c : m_classList) {
        if (c.id == m_classes->value())
            return &c;
    }
    return nullptr;
}

// The pointer leads into m_studentList, so it is valid only until the next loadStudents(); null
// when no listed student matches.
const Student* StudentDocumentScreen::currentStudent() const {
    for (const Student& s : m_studentList) {
        if (s.id == m_students->value())
            return &s;
    }
    return nullptr;
}

QString StudentDocumentScreen::yearLabel() const {
    const DocumentClass* c = currentClass();
    return documentYear(c ? c->schoolYear : QString());
}

} // namespace brevaro::screens::teaching
