/*
 * Lets the user assign students to the seats of a fixed grid and save the result per class.
 * Choosing a class runs loadPlan(), which offers its students in each seat's list and then selects
 * the stored occupants. savePlan() reads the lists back and hands the whole grid to TeachingStore
 * with the sync object. Both depend on m_seats being filled row by row in the constructor, since
 * seat() finds a list by its position there.
 */
#include "ui/screens/teaching/ClassChoice.h"
#include "ui/screens/teaching/SeatingScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/Style.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::teaching {

namespace {

constexpr int kMessageMs = 5000;

// "Ba M.": the last name and the first name's initial.
QString seatLabel(const Student& s) {
    // left(1) is harmless on an empty first name: it yields an empty string, and the label becomes
    // "Ba .".
    return s.lastName + QLatin1Char(' ') + s.firstName.left(1) + QLatin1Char('.');
}

} // namespace

SeatingScreen::SeatingScreen(shell::AppContext& context, QWidget* parent)
    : Screen(context,
             {.title = QStringLiteral("🪑 Plan de Classe & Disposition des Places"),
              .subtitle = QStringLiteral(
                  "Disposition spatiale des tables et affectation des élèves par rangée en salle de classe."),
              .loadFailureLine = QStringLiteral("Erreur chargement plan de classe:")},
             parent) {
    // Applies to the save messages, which disappear after 5000 ms.
    banner()->setAutoClearDelay(kMessageMs);
    m_save = kit::makeButton(QStringLiteral("Enregistrer le Plan"), kit::ButtonKind::Primary);
    header()->addAction(m_save);

    auto* choice = new kit::Card;
    auto* line = new QHBoxLayout;
    auto* classLabel = new QLabel(QStringLiteral("Classe sélectionnée :"));
    m_classes = new kit::ClassPicker;
    m_classes->setAccessibleName(QStringLiteral("Classe sélectionnée"));
    classLabel->setBuddy(m_classes);
    m_count = new QLabel;
    line->addWidget(classLabel);
    line->addWidget(m_classes);
    line->addWidget(m_count);
    line->addStretch(1);
    choice->body()->addLayout(line);
    body()->addWidget(choice);

    auto* room = new kit::Card;
    auto* board = new QLabel(QStringLiteral("⬛ TABLEAU NOIR / BUREAU DU PROFESSEUR"));
    board->setAlignment(Qt::AlignCenter);
    board->setProperty("kitRole", QStringLiteral("band"));
    room->addWidget(board);
    auto* gridHost = new QWidget;
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < kSeatRows; ++row) {
        // Grid column 0 holds the row's caption, so the place with index 0 sits in grid column 1.
        // Captions count from 1 while seat() counts from 0: "Rangée 2, Place 3" is seat(1, 2).
        grid->addWidget(new QLabel(QStringLiteral("Rangée %1").arg(row + 1)), row, 0);
        for (int column = 0; column < kSeatColumns; ++column) {
            auto* cell = new QWidget;
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            auto* place = new QLabel(QStringLiteral("Place %1").arg(column + 1));
            auto* seat = new kit::Selector(QStringLiteral("Rangée %1, Place %2").arg(row + 1).arg(column + 1));
            seat->setPlaceholder(kEmptySeat);
            place->setBuddy(seat);
            cellLayout->addWidget(place);
            cellLayout->addWidget(seat);
            grid->addWidget(cell, row, column + 1);
            // The append order is the index that seat() computes; swapping the two loops would
            // attach students to the wrong places.
            m_seats.append(seat);
        }
    }
    room->addWidget(gridHost);
    body()->addWidget(room);
    body()->addStretch(1);

    // Connected only after the grid is complete, because loadPlan() walks m_seats and writes to
    // m_count.
    connect(m_classes, &kit::Selector::valueChanged, this, &SeatingScreen::loadPlan);
    connect(m_save, &QPushButton::clicked, this, &SeatingScreen::savePlan);
    reload();
}

kit::Selector* SeatingScreen::seat(int row, int column) const {
    // With 4 columns, for instance, row 2 and column 1 would give index 9. An index outside the
    // list yields a null pointer, and callers here use the result unchecked, so rows and columns
    // must stay inside the grid.
    return m_seats.value(row * kSeatColumns + column);
}

QCoro::Task<> SeatingScreen::load() {
    offerClasses(*m_classes, TeachingStore(*context().db).classes());
    // Called outright, so the seats are refreshed whether or not offering the classes changed the
    // picker's value.
    loadPlan();
    co_return;
}

void SeatingScreen::loadPlan() {
    const QString classId = m_classes->value();
    // With no class chosen both lists stay empty: the count shows 0 and the seats are emptied.
    QList<Student> students;
    QList<Seat> plan;
    if (!classId.isEmpty()) {
        try {
            const TeachingStore store(*context().db);
            students = store.students(classId);
            plan = store.seatingPlan(classId);
        } catch (const std::exception& error) {
            showLoadFailure(QStringLiteral("Erreur chargement plan de classe:"), error);
            return;
        }
    }
    m_count->setText(QStringLiteral("(%1 élèves inscrits)").arg(students.size()));
    QList<QPair<QString, QString>> options;
    // The label comes first and the id second; the id is what value() returns and what gets
    // stored.
    for (const Student& s : students)
        options.append({seatLabel(s), s.id});
    // Each seat is emptied before the plan is applied, because the plan need not name every seat
    // and a previous class's student could otherwise remain selected.
    for (kit::Selector* seat : m_seats) {
        seat->setOptions(options);
        seat->setValue(QString());
    }
    for (const Seat& s : plan)
        seat(s.row, s.column)->setValue(s.studentId);
}

void SeatingScreen::savePlan() {
    const QString classId = m_classes->value();
    // Without a class there is nothing to file the plan under, so the click has no effect and
    // shows no message.
    if (classId.isEmpty())
        return;
    QHash<QString, QString> plan;
    for (int row = 0; row < kSeatRows; ++row) {
        // Unoccupied seats are included with an empty id, so the store receives an entry for the
        // full grid and can tell that a seat was vacated.
        for (int column = 0; column < kSeatColumns; ++column)
            plan.insert(seatKey(row, column), seat(row, column)->value());
    }
    try {
        TeachingStore(*context().db).recordSeating(*context().sync, classId, plan);
    } catch (const std::exception& error) {
        qWarning().noquote() << "Erreur sauvegarde plan de classe:" << QString::fromUtf8(error.what());
        banner()->showBriefly(kit::Banner::Kind::Error, kNotSaved);
        // Leaves before the success message, which would otherwise replace the error.
        return;
    }
    banner()->showBriefly(kit::Banner::Kind::Success, kSaved);
}

} // namespace brevaro::screens::teaching
