/*
 * Lists payment instalments with figures for the overdue ones, filters them, and records a
 * family's promise to pay one. load() reads the whole list into m_instalments and computes the
 * figures; showFiltered() copies the rows that match m_filter into the table's model. A row's
 * button calls openPromise(), which copies the instalment and builds a dialog; submitting its form
 * runs recordPromise(), which checks the fields, writes through the store and ends in
 * closePromise(). m_today is the one date behind every overdue or upcoming test here, so cells,
 * figures and filters agree.
 */
#include "ui/screens/finance/InstalmentsScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/TextArea.h"
#include "ui/runtime/French.h"
#include "ui/screens/common/FormDialog.h"
#include "ui/screens/common/ScreenParts.h"
#include "ui/screens/finance/FilterBar.h"
#include "ui/screens/finance/CashOfficeFields.h"
#include "ui/shell/AppContext.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brevaro::screens::finance {

namespace {

constexpr int kPromiseDialogWidth = 520;
// Five seconds, set on the screen's own banner only; the banner inside the promise dialog is not
// given this delay.
constexpr int kSuccessDelayMs = 5000;

QString francs(qint64 amount) {
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

// Whether a row passes the filter. All leaves the switch and reaches the final return, so it keeps
// rows that are neither overdue nor upcoming, which the two other filters drop.
bool keeps(InstalmentsScreen::Filter filter, const Instalment& i, const QString& today) {
    switch (filter) {
    case InstalmentsScreen::Filter::Overdue:
        return i.isOverdue(today);
    case InstalmentsScreen::Filter::Upcoming:
        return i.isUpcoming(today);
    case InstalmentsScreen::Filter::All:
        break;
    }
    return true;
}

} // namespace

InstalmentsScreen::InstalmentsScreen(shell::AppContext& context, QWidget* parent)
    : common::Screen(context,
                     Page{.title = QStringLiteral("📑 Échéancier & Plans de Paiement"),
                          .subtitle = QStringLiteral("Suivi des échéances et saisie des engagements/promesses de "
                                                     "règlement hors-ligne."),
                          .loadFailureLine = QStringLiteral("Erreur chargement échéanciers:"),
                          .offlineBadge = false},
                     parent)
    , m_today(utcToday(context).toString(Qt::ISODate)) {
    banner()->setAutoClearDelay(kSuccessDelayMs);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_count = new kit::StatTile(QStringLiteral("Total Échéances Suivies"));
    m_overdue = new kit::StatTile(QStringLiteral("Échéances en Retard"));
    m_overdue->setTone(kit::Tone::Red);
    m_unpaid = new kit::StatTile(QStringLiteral("Montant Total Échu Impayé"));
    m_unpaid->setTone(kit::Tone::Red);
    for (kit::StatTile* card : {m_count, m_overdue, m_unpaid})
        cards->addWidget(card);
    body()->addLayout(cards);

    m_filters = new FilterBar({QStringLiteral("Toutes (0)"), QStringLiteral("⚠️ En retard (0)"),
                               QStringLiteral("⏳ À venir")});
    // The bar reports a position, cast straight to Filter, so the labels above must stay in the
    // order of the enum: All 0, Overdue 1, Upcoming 2. filterButton() and setChosen() rely on the
    // same order.
    connect(m_filters, &FilterBar::chosen, this, [this](int index) { setFilter(Filter(index)); });
    body()->addWidget(m_filters);

    // A local copy, so that the column lambdas capture the date by value and need no pointer to
    // the screen.
    const QString today = m_today;
    // The columns must follow the order of the Column enum: Libelle (1) and Action (5) are used
    // below as column indexes for the stretch and the button. The model belongs to the screen, as
    // a Qt view does not take ownership of its model.
    m_model = new kit::RecordsModel<Instalment>(
        {
            {.header = QStringLiteral("Élève & Classe"),
             .text = [](const Instalment& i) { return i.student.name() + QLatin1Char('\n') + i.student.className; }},
            {.header = QStringLiteral("Tranche / Libellé"), .text = [](const Instalment& i) { return i.libelle; }},
            {.header = QStringLiteral("Date Limite"),
             .text =
                 [today](const Instalment& i) {
                     // The sign puts lateness in the text as well as in the colour, so it can be
                     // read without seeing the red.
                     const QString date = common::shortDateOf(i.dueDate);
                     return i.isOverdue(today) ? date + QStringLiteral(" ⚠️") : date;
                 },
             .look = kit::ColumnLook::Mono,
             .ink = [today](const Instalment& i) {
                 // The tone is wrapped in std::optional because a bare Tone and std::nullopt have
                 // no common type for the conditional operator.
                 return i.isOverdue(today) ? std::optional(kit::Tone::Red) : std::nullopt;
             }},
            {.header = QStringLiteral("Montant Dû"),
             .text = [](const Instalment& i) { return francs(i.amount); },
             .look = kit::ColumnLook::Figure},
            {.header = QStringLiteral("Payé"),
             .text = [](const Instalment& i) { return francs(i.paid); },
             .look = kit::ColumnLook::Figure,
             .ink = [](const Instalment& i) {
                 return i.isSettled() ? std::optional(kit::Tone::Green) : std::nullopt;
             }},
            // The button is offered while something remains to be paid.
            {.header = QStringLiteral("Action"),
             .value = [](const Instalment& i) { return i.isSettled() ? QString() : i.id; }},
        },
        this);
    m_model->setRowTitle([](const Instalment& i) { return i.student.name() + QStringLiteral(" — ") + i.libelle; });
    m_model->setRowSurface([today](const Instalment& i) {
        return i.isOverdue(today) ? std::optional(kit::Tone::Red) : std::nullopt;
    });
    m_table = new kit::RecordsView;
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Échéances suivies"));
    // A Qt view does not take ownership of a column's delegate, so the table is passed as its
    // parent to have it deleted with the table.
    m_table->setItemDelegateForColumn(Action, new kit::RowButtonDelegate(QStringLiteral("+ Promesse"), m_table));
    m_table->setColumnStretch(Libelle);
    m_table->setFitToRows(true);
    m_table->setEmptyText(kLoadingText);
    connect(m_table, &kit::RecordsView::actionTriggered, this, [this](const QModelIndex& index, int) {
        // The row counts within the filtered rows, not within m_instalments. With Overdue chosen,
        // row 0 may be the fifth instalment read, so the id is passed on rather than the row
        // number. The bounds check drops an index that no longer matches a row.
        const int row = kit::RecordsModelBase::sourceRow(index);
        if (row >= 0 && row < m_model->rows().size())
            openPromise(m_model->row(row).id);
    });
    auto* listCard = new kit::Card;
    listCard->addWidget(m_table);
    body()->addWidget(listCard);
    body()->addStretch(1);

    // Puts the table and the chosen button in their first state, with no rows yet. reload() comes
    // last because load() writes to the tiles, filter buttons and table created above.
    showFiltered();
    reload();
}

// Reads the instalments again and refreshes tiles, button counts and rows. The figures cover the
// whole list whatever the filter. Nothing is awaited: co_return is what makes this a coroutine, as
// its return type requires.
QCoro::Task<> InstalmentsScreen::load() {
    // Past the loading, an empty table means none: a failed read is told in the banner.
    m_table->setEmptyText(kEmptyText);
    // If the read throws, the assignment does not happen and the previous list, figures and rows
    // stay as they were.
    m_instalments = CashOfficeStore(*context().db).instalments();
    qint64 overdue = 0;
    qint64 unpaid = 0;
    for (const Instalment& i : std::as_const(m_instalments)) {
        if (i.isOverdue(m_today)) {
            ++overdue;
            // Adds what is left to pay, not the full amount: two overdue instalments with 30000
            // and 10000 remaining give a count of 2 and a sum of 40000.
            unpaid += i.remaining();
        }
    }
    m_count->setValue(QString::number(m_instalments.size()));
    m_overdue->setValue(QString::number(overdue));
    m_unpaid->setValue(francs(unpaid));
    kit::setButtonText(filterButton(Filter::All), QStringLiteral("Toutes (%1)").arg(m_instalments.size()));
    kit::setButtonText(filterButton(Filter::Overdue), QStringLiteral("⚠️ En retard (%1)").arg(overdue));
    showFiltered();
    co_return;
}

QPushButton* InstalmentsScreen::filterButton(Filter filter) const {
    return m_filters->button(int(filter));
}

void InstalmentsScreen::setFilter(Filter filter) {
    m_filter = filter;
    showFiltered();
}

// Starts from the full list each time, so going from one filter to another brings back the rows
// the last one left out. The chosen button is set here too, which keeps it right when setFilter()
// is called from code rather than by a click.
void InstalmentsScreen::showFiltered() {
    QList<Instalment> shown;
    for (const Instalment& i : std::as_const(m_instalments)) {
        if (keeps(m_filter, i, m_today))
            shown.append(i);
    }
    m_model->setRows(std::move(shown));
    m_filters->setChosen(int(m_filter));
}

// Does nothing for an unknown id or a settled instalment, and in that case leaves a dialog that is
// already open untouched, since closePromise() runs only after the check.
void InstalmentsScreen::openPromise(const QString& instalmentId) {
    const Instalment* chosen = nullptr;
    for (const Instalment& i : std::as_const(m_instalments)) {
        if (i.id == instalmentId)
            chosen = &i;
    }
    if (!chosen || chosen->isSettled())
        return;
    closePromise();
    // A copy, because chosen points into m_instalments and a later load() replaces that list while
    // the dialog may still be open.
    m_promised = *chosen;

    // Built for this instalment: its title names the family, and a new
    // dialog starts with empty fields.
    const StudentEntry& s = m_promised.student;
    m_dialog = new common::FormDialog(this, QStringLiteral("Engagement de Paiement — %1 %2").arg(s.lastName, s.firstName),
                                      QStringLiteral("Enregistrer"), kPromiseDialogWidth);
    kit::Form* form = m_dialog->form();
    m_dialogBanner = new kit::Banner;
    form->addWidget(m_dialogBanner);
    m_dialogLine = kit::plainLabel(QStringLiteral("Échéance : %1 (%2)").arg(m_promised.libelle, s.className));
    m_dialogLine->setWordWrap(true);
    form->addWidget(m_dialogLine);
    m_date = new kit::DateField(QStringLiteral("Date promise"));
    // The field accepts being empty, so a missing date is caught in recordPromise(), which answers
    // with its own message.
    m_date->setEmptyAllowed(true);
    form->addRow(QStringLiteral("Date promise *"), m_date);
    m_amount = newAmountField(QStringLiteral("Montant promis (FCFA)"), QString());
    // Proposes the whole remainder as bare digits, such as 25000, without the suffix used in the
    // table; the user can type another amount.
    m_amount->setText(QString::number(m_promised.remaining()));
    form->addRow(QStringLiteral("Montant promis (FCFA) *"), m_amount);
    m_contact = newTextField(QStringLiteral("Contact / Téléphone Parent"), QStringLiteral("ex: 07 07 12 34 56"));
    m_contact->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addRow(QStringLiteral("Contact / Téléphone Parent"), m_contact);
    m_note = new kit::TextArea(QStringLiteral("Note / Motif"), 2);
    m_note->setPlaceholderText(QStringLiteral("ex: Le père passe en fin de semaine après la paie"));
    form->addRow(QStringLiteral("Note / Motif"), m_note);
    connect(form, &kit::Form::submitted, this, &InstalmentsScreen::recordPromise);
    connect(m_dialog, &kit::Overlay::dismissed, this, &InstalmentsScreen::closePromise);
    m_dialog->open();
}

// Closes the dialog and forgets its parts. It serves the dismissal signal, a successful record and
// the opening of another promise; without an open dialog it does nothing.
void InstalmentsScreen::closePromise() {
    if (!m_dialog)
        return;
    common::FormDialog* dialog = m_dialog;
    m_dialog = nullptr;
    m_dialogBanner = nullptr;
    m_dialogLine = nullptr;
    m_date = nullptr;
    m_amount = nullptr;
    m_contact = nullptr;
    m_note = nullptr;
    // Disconnected before dismiss(), so that a dismissed signal sent from there does not call this
    // method again.
    dialog->disconnect(this);
    dialog->dismiss();
    // Deletion waits for the event loop: this can run inside a signal of the dialog or of its
    // form, and deleting the sender at once would pull it away under its own call.
    dialog->deleteLater();
}

// Checks the amount first, then the date, and shows one error at a time. Each early return leaves
// the dialog open with its fields as typed.
void InstalmentsScreen::recordPromise() {
    const std::optional<qint64> amount = typedAmount(m_amount);
    if (!amount) {
        m_dialogBanner->showError(kInvalidAmount);
        return;
    }
    if (m_date->isEmpty()) {
        m_dialogBanner->showError(kDateRequired);
        return;
    }
    try {
        CashOfficeStore(*context().db)
            .recordPromise(common::syncEngine(context()),
                           PaymentPromise{.studentId = m_promised.student.id,
                                          .date = m_date->isoValue(),
                                          .amount = *amount,
                                          .contact = m_contact->text().trimmed(),
                                          .note = m_note->text().trimmed()});
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed, for another try.
        qWarning().noquote() << "Erreur lors de l'enregistrement de l'engagement de paiement:" << e.what();
        m_dialogBanner->showError(kFailureMessage);
        return;
    }
    // The success goes to the screen's banner, since the dialog and its own banner are about to
    // go. The list is not read again, as a promise leaves the instalments unchanged.
    banner()->showSuccess(QStringLiteral("✅ Engagement de paiement pour %1 enregistré.").arg(m_promised.student.lastName));
    closePromise();
}

} // namespace brevaro::screens::finance
