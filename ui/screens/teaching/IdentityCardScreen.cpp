/*
 * Lays out a student's school card as widgets in a printable panel, on top of
 * StudentDocumentScreen, which supplies the current student, the class and the year label. The
 * constructor hands over the screen's texts and calls reload(). fillDocument() builds a
 * fixed-width card from three stacked bands (a heading, the photo mark beside the fields, and the
 * year line) and centres it, while printName() composes a title with the student's name.
 */
#include "ui/screens/teaching/IdentityCardScreen.h"

#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brevaro::screens::teaching {

namespace {

constexpr int kCardWidth = 420;

// An empty role leaves the kitRole property unset.
QLabel* text(const QString& value, const QString& role = {}) {
    auto* label = kit::plainLabel(value);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    return label;
}

} // namespace

IdentityCardScreen::IdentityCardScreen(shell::AppContext& context, QWidget* parent)
    : StudentDocumentScreen(
          context,
          {.title = QStringLiteral("🪪 Cartes d'Identité Scolaires & Badges"),
           .subtitle = QStringLiteral(
               "Génération visuelle et impression locale des badges et cartes d'élèves sans connexion internet."),
           .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
          {.printText = QStringLiteral("🖨️ Imprimer la Carte"), .placeholderText = kNoStudent},
          QStringLiteral("Élève sélectionné :"), parent) {
    reload();
}

QString IdentityCardScreen::printName() const {
    const Student* s = currentStudent();
    // Without a current student the title ends after the dash.
    return QStringLiteral("Imprimer la carte scolaire — %1").arg(s ? s->displayName() : QString());
}

void IdentityCardScreen::fillDocument(kit::PrintablePanel& panel) {
    // Needs a current student, as the pointer is dereferenced at once; the class may be missing,
    // in which case its value is left blank.
    const Student& student = *currentStudent();
    const DocumentClass* klass = currentClass();
    auto* card = new QFrame;
    card->setProperty("kitSurface", QStringLiteral("darkGreen"));
    card->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(card);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(text(QStringLiteral("République de Côte d'Ivoire"), QStringLiteral("eyebrow")));
    titles->addWidget(text(QStringLiteral("CARTE D'IDENTITÉ SCOLAIRE")));
    top->addLayout(titles, 1);
    top->addWidget(text(QStringLiteral("🎓")));
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* photo = new QVBoxLayout;
    photo->addWidget(text(QStringLiteral("👤")));
    photo->addWidget(text(QStringLiteral("Photo"), QStringLiteral("tertiary")));
    middle->addLayout(photo);
    auto* fields = new QGridLayout;
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Nom & Prénom"), student.displayName()},
        {QStringLiteral("Classe"), klass ? klass->name : QString()},
        {QStringLiteral("Matricule"), studentNumber(student.id, 8)},
    };
    for (int i = 0; i < rows.size(); ++i) {
        // Each pair takes two grid rows, label above value: pair 0 uses rows 0 and 1, pair 1 rows
        // 2 and 3, pair 2 rows 4 and 5.
        fields->addWidget(text(rows[i].first, QStringLiteral("label")), i * 2, 0);
        fields->addWidget(text(rows[i].second), i * 2 + 1, 0);
    }
    middle->addLayout(fields, 1);
    layout->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(text(QStringLiteral("Année : ") + yearLabel()), 1);
    bottom->addWidget(text(QStringLiteral("VALIDE"), QStringLiteral("badge")));
    layout->addLayout(bottom);

    auto* centred = new QHBoxLayout;
    // Equal stretches on both sides share the spare width, so the fixed-width card stays in the
    // middle.
    centred->addStretch(1);
    centred->addWidget(card);
    centred->addStretch(1);
    panel.body()->addLayout(centred);
}

} // namespace brevaro::screens::teaching
