/*
 * Fills a printable attendance certificate for the student chosen in the base screen. This class
 * adds two inputs, the date of issue and the purpose, and fillDocument() reads them straight from
 * their fields together with the current student and class. The certificate number is derived each
 * time from the student's id and the clock, so no counter is kept.
 */
#include "ui/screens/teaching/CertificateScreen.h"

#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/shell/AppContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brevaro::screens::teaching {

namespace {

// Wrapping lets the long sentences follow the width of the panel instead of widening it.
QLabel* line(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = kit::plainLabel(text);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

} // namespace

CertificateScreen::CertificateScreen(shell::AppContext& context, QWidget* parent)
    : StudentDocumentScreen(context,
                            {.title = QStringLiteral("📜 Certificats de Scolarité & Attestations"),
                             .subtitle = QStringLiteral(
                                 "Délivrance et impression des certificats de fréquentation scolaire sans connexion."),
                             .loadFailureLine = QStringLiteral("Erreur chargement classes:")},
                            {.printText = QStringLiteral("🖨️ Imprimer le Certificat"), .placeholderText = kNoStudent},
                            QStringLiteral("Élève bénéficiaire :"), parent) {
    m_date = new kit::DateField(QStringLiteral("Date d'édition"));
    // Both fields get their first values before the connections below, so these do not set off
    // studentChanged() during construction.
    m_date->setIsoValue(context.clock->today());
    m_purpose = new QLineEdit(QStringLiteral("Faire valoir ce que de droit (Dossier administratif / Bourse)"));
    m_purpose->setAccessibleName(QStringLiteral("Motif / Destination de l'attestation"));
    m_purpose->setPlaceholderText(
        QStringLiteral("ex: Faire valoir ce que de droit (Dossier administratif / Bourse d'études)"));
    choices()->addRow(QStringLiteral("Date d'édition :"), m_date);
    choices()->addRow(QStringLiteral("Motif / Destination de l'attestation :"), m_purpose);
    // The date and the purpose take the same path as a change of student, because fillDocument()
    // keeps no copy of either and has to run again to show new values.
    connect(m_date, &kit::DateField::isoValueChanged, this, &CertificateScreen::studentChanged);
    connect(m_purpose, &QLineEdit::textChanged, this, &CertificateScreen::studentChanged);
    // Comes after the fields are created, since fillDocument() dereferences both.
    reload();
}

// The same student gets the same number throughout a year: an id starting "3f2a9c41" gives "N°
// CS-3F2A9C41-2025" in 2025. The year is the clock's, not that of the date field, so changing the
// date of issue leaves the number alone. With no student the middle part is empty.
QString CertificateScreen::number() const {
    const Student* s = currentStudent();
    return QStringLiteral("N° CS-") + (s ? s->id.left(8).toUpper() : QString()) + QLatin1Char('-') +
           QString::number(context().clock->now().date().year());
}

QString CertificateScreen::printName() const {
    const Student* s = currentStudent();
    return QStringLiteral("Imprimer le certificat — %1").arg(s ? s->displayName() : QString());
}

// Needs a current student, which is dereferenced without a test. The class may be null, and its
// line then stays empty.
void CertificateScreen::fillDocument(kit::PrintablePanel& panel) {
    const Student& student = *currentStudent();
    const DocumentClass* klass = currentClass();
    for (const char* text : {"RÉPUBLIQUE DE CÔTE D'IVOIRE", "Ministère de l'Éducation Nationale et de l'Alphabétisation",
                             "GROUPE SCOLAIRE BREVARO", "Direction des Études & Secrétariat Général"})
        panel.addCentered(QString::fromUtf8(text));
    panel.addBadge(QStringLiteral("CERTIFICAT DE SCOLARITÉ"));
    panel.addCentered(number());
    panel.body()->addWidget(line(QStringLiteral(
        "Le Directeur des Études du Groupe Scolaire soussigné, certifie par la présente que l'élève :")));
    panel.addLine(QStringLiteral("Nom & Prénoms : "), (student.lastName + QLatin1Char(' ') + student.firstName).toUpper());
    panel.addLine(QStringLiteral("Matricule Scolaire : "), studentNumber(student.id, 8));
    panel.addLine(QStringLiteral("Inscrit(e) en classe de : "), klass ? klass->name : QString());
    panel.addLine(QStringLiteral("Année Scolaire de référence : "), yearLabel());
    panel.body()->addWidget(line(QStringLiteral("Est régulièrement inscrit(e) et fréquente assidûment les cours dispensés "
                                                "au sein de notre établissement pour l'année scolaire en cours.")));
    // The full stop is added here, so the purpose is best typed without one.
    auto* purpose = line(QStringLiteral("En foi de quoi, la présente attestation lui est délivrée pour : ") +
                         m_purpose->text() + QLatin1Char('.'));
    panel.body()->addWidget(purpose);
    panel.addRule();
    auto* footer = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(line(QStringLiteral("Document sécurisé vérifiable hors-ligne.")));
    left->addWidget(line(QStringLiteral("Empreinte SHA256: ") + student.id));
    auto* right = new QVBoxLayout;
    // The field holds an ISO date, printed day first: 2025-03-07 becomes 07/03/2025. A value that
    // does not parse gives an invalid date, which Qt prints as empty text.
    const QDate edited = QDate::fromString(m_date->isoValue(), Qt::ISODate);
    right->addWidget(line(QStringLiteral("Fait à Abidjan, le ") + edited.toString(QStringLiteral("dd/MM/yyyy")),
                          Qt::AlignRight));
    right->addWidget(line(QStringLiteral("Le Chef d'Établissement / La Direction :"), Qt::AlignRight));
    // Leaves blank room on paper between the title and the signature line.
    right->addSpacing(40);
    right->addWidget(line(QStringLiteral("(Signature & Sceau Officiel)"), Qt::AlignRight));
    // Equal stretches split the footer into two halves of the same width.
    footer->addLayout(left, 1);
    footer->addLayout(right, 1);
    panel.body()->addLayout(footer);
}

} // namespace brevaro::screens::teaching
