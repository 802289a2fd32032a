/*
 * Sums up one class from local data: its size, average, absences, fees and list of students. The
 * class picker drives everything: a new value calls reload(), and load() reads the classes,
 * settles which one is chosen, fetches its figures and then fills the tiles, fee lines and table.
 * The widgets are created once in the constructor and only their contents change afterwards.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/ClassSheetScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/French.h"
#include "ui/shell/AppContext.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace brevaro::screens::teaching {

namespace {

// 0 reads as no average, as a class without marks would.
QString averageText(const std::optional<double>& average) {
    if (!average || *average == 0)
        return QStringLiteral("N/A");
    return twoDecimals(*average) + QStringLiteral(" / 20");
}

QString francs(qint64 amount) {
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

} // namespace

ClassSheetScreen::ClassSheetScreen(shell::AppContext& context, QWidget* parent)
    : Screen(context,
             {.title = QStringLiteral("📊 Fiche Pédagogique de Classe (360°)"),
              .subtitle = QStringLiteral("Vue panoramique consolidée par classe calculée à partir des données locales."),
              .loadFailureLine = QStringLiteral("Erreur chargement fiche classe:")},
             parent) {
    auto* choice = new QHBoxLayout;
    auto* classLabel = new QLabel(QStringLiteral("Classe sélectionnée :"));
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe sélectionnée"));
    classLabel->setBuddy(m_classes);
    choice->addWidget(classLabel);
    choice->addWidget(m_classes);
    choice->addStretch(1);
    body()->addLayout(choice);

    auto* tiles = new QHBoxLayout;
    m_size = new kit::StatTile(QStringLiteral("Effectif Total"));
    m_average = new kit::StatTile(QStringLiteral("Moyenne de la Classe"));
    m_average->setCaption(QStringLiteral("Calculée sur les notes locales"));
    m_absences = new kit::StatTile(QStringLiteral("Absences Cumulées"));
    m_absences->setCaption(QStringLiteral("Enregistrées sur les appels locaux"));
    m_absences->setTone(kit::Tone::Red);
    tiles->addWidget(m_size);
    tiles->addWidget(m_average);
    tiles->addWidget(m_absences);
    body()->addLayout(tiles);

    auto* fees = new kit::Card(QStringLiteral("Tarifs scolarité (hors-ligne)"));
    auto* feeLines = new QFormLayout;
    m_registration = new QLabel;
    m_annual = new QLabel;
    m_total = new QLabel;
    m_total->setProperty("kitTone", kit::toneName(kit::Tone::Green));
    feeLines->addRow(QStringLiteral("Inscription"), m_registration);
    feeLines->addRow(QStringLiteral("Scolarité annuelle"), m_annual);
    feeLines->addRow(QStringLiteral("Total indicatif"), m_total);
    fees->body()->addLayout(feeLines);
    body()->addWidget(fees);

    m_students = new kit::RecordsModel<SheetStudent>(
        {{QStringLiteral("#"), [](const SheetStudent& s) { return QString::number(s.rank); }, {}, kit::ColumnLook::Figure},
         {QStringLiteral("Nom & Prénom"), [](const SheetStudent& s) { return s.lastName + QLatin1Char(' ') + s.firstName; }},
         {QStringLiteral("Moyenne Initiale"),
          [](const SheetStudent& s) {
              // A student without an average gets a dash, but an average of 0 is printed as a
              // mark, unlike in averageText(), which treats 0 as none for the class.
              return s.average ? twoDecimals(*s.average) + QStringLiteral(" / 20") : QStringLiteral("-");
          },
          [](const SheetStudent& s) -> std::optional<kit::Tone> {
              // No average means no colour at all. Otherwise 10 is the first green value: 10 is
              // green, 9.99 is red.
              if (!s.average)
                  return std::nullopt;
              return *s.average >= 10 ? kit::Tone::Green : kit::Tone::Red;
          }},
         {QStringLiteral("Absences"), [](const SheetStudent& s) { return QStringLiteral("%1 abs").arg(s.absences); },
          [](const SheetStudent& s) -> std::optional<kit::Tone> {
              return s.absences > 0 ? kit::Tone::Red : kit::Tone::Green;
          }}},
        this);
    m_listCard = new kit::Card;
    m_table = new kit::RecordsView;
    m_table->setModel(m_students);
    m_table->setAccessibleName(QStringLiteral("Élèves de la classe"));
    m_table->setEmptyText(kNoStudent);
    // Column 1 is the student's name, which takes the spare width.
    m_table->setColumnStretch(1);
    m_listCard->addWidget(m_table);
    body()->addWidget(m_listCard, 1);

    // Choosing a class reruns the whole load. This does not loop, because load() refills the
    // picker through offerClasses(), which blocks its signals.
    connect(m_classes, &kit::Selector::valueChanged, this, [this] { reload(); });
    reload();
}

// Runs at start and after each change of class. The class list is read again each time, so a class
// added or removed locally shows up in the picker as well.
QCoro::Task<> ClassSheetScreen::load() {
    const TeachingStore store(*context().db);
    m_classList = store.classes();
    offerClasses(*m_classes, m_classList);
    // Read after offerClasses(), which may have moved the choice to the first class when the
    // former one is gone. It is empty when there is no class to offer.
    const QString classId = m_classes->value();
    // This generic word stands in when no class matches, so the caption and the list title still
    // read as sentences.
    QString name = QStringLiteral("Classe");
    for (const SchoolClass& c : m_classList) {
        if (c.id == classId)
            name = c.name;
    }
    // Both reads finish before anything changes, so a failure leaves the previous figures.
    QList<SheetStudent> students;
    ClassFigures figures;
    // With no class chosen nothing is queried: the table is emptied, the size reads 0 and the
    // tiles show a default ClassFigures.
    if (!classId.isEmpty()) {
        students = store.sheetStudents(classId);
        figures = store.classFigures(classId);
    }
    m_size->setValue(QString::number(students.size()));
    m_size->setCaption(QStringLiteral("Élèves inscrits dans ") + name);
    m_average->setValue(averageText(figures.average));
    // A missing average counts as not passing and so shows amber, as 9.99 does; 10 is enough for
    // green. The table marks a low average in red instead.
    const bool passing = figures.average && *figures.average >= 10;
    m_average->setTone(passing ? kit::Tone::Green : kit::Tone::Amber);
    m_absences->setValue(QString::number(figures.absences));
    m_registration->setText(francs(figures.registrationFee));
    m_annual->setText(francs(figures.annualFee));
    // The total is computed here from the two fees: 25000 for registration and 150000 for the year
    // give 175000.
    m_total->setText(francs(figures.registrationFee + figures.annualFee));
    m_listCard->setTitle(QStringLiteral("Liste des élèves de %1 (%2)").arg(name).arg(students.size()));
    m_students->setRows(students);
    co_return;
}

QStringList ClassSheetScreen::feeTexts() const {
    // The order is registration, annual fee, total, the same as the lines of the card.
    return {m_registration->text(), m_annual->text(), m_total->text()};
}

} // namespace brevaro::screens::teaching
