/*
 * Shows the staff from the local store as a grid of cards, narrowed by a name search and a
 * function filter. The constructor builds the widgets and then asks for a load; load() reads the
 * employees, updates the total and rebuilds the filter choices, and applyFilters() picks the rows
 * to show and redraws the grid. Filtering works on m_employees in memory, so typing does not read
 * the store again. m_shown and the cards in m_grid are rebuilt together, in the same order.
 */
#include "ui/screens/organisation/DirectoryScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Fields.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/common/ScreenParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace brevaro::screens::organisation {

using common::cardLine;

namespace {

// Never returns an empty text, because an empty value in the filter stands for every function. The
// card, the choices and the filter test all go through here, so a blank role is shown and selected
// as kNoFunction.
QString functionOf(const Employee& e) {
    return e.role.isEmpty() ? DirectoryScreen::kNoFunction : e.role;
}

QWidget* employeeCard(const Employee& e) {
    auto* card = new kit::Card;
    // cards() finds the cards by this object name, so the two strings must stay equal.
    card->setObjectName(QStringLiteral("employeeCard"));
    auto* top = new QHBoxLayout;
    // First names "awa" and last name "ba" give "AB"; an empty name simply adds no letter.
    QLabel* initials = cardLine(QString(e.firstName.left(1) + e.lastName.left(1)).toUpper(), "statFigure");
    initials->setFixedSize(44, 44);
    initials->setAlignment(Qt::AlignCenter);
    initials->setWordWrap(false);
    top->addWidget(initials);
    auto* names = new QVBoxLayout;
    names->addWidget(cardLine(e.fullName(), "sectionTitle"));
    names->addWidget(cardLine(functionOf(e), "secondary"));
    top->addLayout(names, 1);
    card->body()->addLayout(top);
    card->addWidget(cardLine(QStringLiteral("🏢 Établissement actif"), "tertiary"));
    card->addWidget(cardLine(QStringLiteral("⚡ Statut : Actif en base locale"), "tertiary"));
    return card;
}

} // namespace

DirectoryScreen::DirectoryScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(
          context,
          {QStringLiteral("👥 Annuaire & Répertoire du Personnel"),
           QStringLiteral("Annuaire complet du personnel enseignant, éducatif et administratif hors-ligne."),
           QStringLiteral("Erreur chargement personnel:")},
          parent) {
    m_total = new kit::Badge(QStringLiteral("Total : 0 collaborateurs"), kit::Tone::Green);
    header()->addAction(m_total);

    auto* filters = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Rechercher par nom ou prénom..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher par nom ou prénom"));
    m_search->setClearButtonEnabled(true);
    m_function = new kit::Selector(QStringLiteral("Fonction"));
    filters->addWidget(m_search, 2);
    filters->addWidget(m_function, 1);
    body()->addLayout(filters);

    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(12);
    for (int column = 0; column < 3; ++column)
        m_gridLayout->setColumnStretch(column, 1);
    body()->addWidget(m_grid);
    m_empty = new kit::EmptyState({}, QStringLiteral("Aucun membre du personnel trouvé."));
    m_empty->hide();
    body()->addWidget(m_empty);
    body()->addStretch(1);

    connect(m_search, &QLineEdit::textChanged, this, &DirectoryScreen::applyFilters);
    connect(m_function, &kit::Selector::valueChanged, this, &DirectoryScreen::applyFilters);
    // Comes last because load() writes to the badge, the selector and the grid built above.
    reload();
}

QCoro::Task<> DirectoryScreen::load() {
    m_employees = readEmployees(common::localDb(context()));
    // Counts every employee read, whatever the filters keep.
    m_total->setText(QStringLiteral("Total : %1 collaborateurs").arg(m_employees.size()));
    // Each function once, in the order it first appears; the filter keeps its choice.
    QList<QPair<QString, QString>> options{{QStringLiteral("Tous les corps de métier"), QString()}};
    for (const Employee& e : std::as_const(m_employees)) {
        const QString function = functionOf(e);
        if (std::none_of(options.cbegin(), options.cend(),
                         [&](const auto& o) { return o.second == function; }))
            options.append({function, function});
    }
    m_function->setOptions(options);
    // Called directly so that fresh rows reach the grid even when neither filter has changed.
    applyFilters();
    co_return;
}

void DirectoryScreen::applyFilters() {
    const QString needle = m_search->text().trimmed().toLower();
    const QString function = m_function->value();
    m_shown.clear();
    for (const Employee& e : std::as_const(m_employees)) {
        const bool named = needle.isEmpty() || e.firstName.toLower().contains(needle) ||
                           e.lastName.toLower().contains(needle);
        if (named && (function.isEmpty() || functionOf(e) == function))
            m_shown.append(e);
    }
    // Deleting a card also takes it out of the layout. The search stops at direct children because
    // a card deletes its own labels, and listing those too would delete them twice.
    qDeleteAll(m_grid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // Fills row by row: the fifth card, i = 4, lands in row 1, column 1.
    for (int i = 0; i < m_shown.size(); ++i)
        m_gridLayout->addWidget(employeeCard(m_shown.at(i)), i / 3, i % 3);
    m_empty->setVisible(m_shown.isEmpty());
}

QList<QWidget*> DirectoryScreen::cards() const {
    return m_grid->findChildren<QWidget*>(QStringLiteral("employeeCard"), Qt::FindDirectChildrenOnly);
}

// Tests the note's own hidden flag rather than isVisible(), which would also be false while the
// whole screen is not on display.
bool DirectoryScreen::isEmptyNoteShown() const {
    return !m_empty->isHidden();
}

} // namespace brevaro::screens::organisation
