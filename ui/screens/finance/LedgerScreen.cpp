/*
 * Shows the ledger's entries as a printable journal with a filter and running totals. load() reads
 * the entries into m_entries; showFiltered() passes those that match m_filter to m_model and sums
 * them for the totals label. fillDocument() puts a table over that same model into the printable
 * panel, so the document shows the filtered rows.
 */
#include "ui/screens/finance/LedgerScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Printing.h"
#include "ui/screens/finance/FilterBar.h"
#include "ui/shell/AppContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace brevaro::screens::finance {

namespace {

// About a dozen entries on screen beneath the filters and totals.
constexpr int kTableHeight = 440;

// An amount above 0 with " F", otherwise "-".
QString ledgerAmount(qint64 amount) {
    // Zero and negative amounts both become "-". The totals are summed from the entries
    // themselves, not from this text.
    return amount > 0 ? runtime::formatAmount(amount, runtime::Suffix::F) : QStringLiteral("-");
}

// Debits and Credits are exact opposites, so an entry passes one of them and never both; All
// passes everything.
bool keeps(LedgerScreen::Filter filter, const LedgerEntry& e) {
    switch (filter) {
    case LedgerScreen::Filter::Debits:
        return e.isDebit();
    case LedgerScreen::Filter::Credits:
        return !e.isDebit();
    case LedgerScreen::Filter::All:
        break;
    }
    return true;
}

} // namespace

LedgerScreen::LedgerScreen(shell::AppContext& context, QWidget* parent)
    : common::DocumentScreen(
          context,
          Page{.title = QStringLiteral("📑 Grand Livre & Journal Comptable"),
               .subtitle = QStringLiteral(
                   "Livre chronologique des débits (recettes) et crédits (dépenses) enregistrés en local."),
               .loadFailureLine = QStringLiteral("Erreur chargement grand livre:"),
               .offlineBadge = false},
          Document{.printText = QStringLiteral("🖨️ Exporter / Imprimer le Journal")},
          parent) {
    m_filters = new FilterBar({QStringLiteral("Toutes les écritures (0)"), QStringLiteral("Débits / Recettes"),
                               QStringLiteral("Crédits / Dépenses")});
    // Keeps the bar off the paper. The totals label is added to this same bar's row below.
    runtime::markNotPrinted(m_filters);
    // The position is cast to Filter, so the bar's labels must stay in the order All, Debits,
    // Credits.
    connect(m_filters, &FilterBar::chosen, this, [this](int index) { setFilter(Filter(index)); });
    m_totals = new QLabel;
    m_totals->setTextFormat(Qt::PlainText);
    m_filters->row()->addWidget(m_totals);
    body()->addWidget(m_filters);
    body()->addWidget(documentArea(), 1);

    m_model = new kit::RecordsModel<LedgerEntry>(
        {
            {QStringLiteral("Date"),
             [](const LedgerEntry& e) {
                 // Converted to local time before the date is taken, as the day can differ: 23:30
                 // UTC on 31 January is already 1 February at UTC+1.
                 return runtime::formatShortDate(runtime::parseStoredTimestamp(e.createdAt).toLocalTime().date());
             }},
            {QStringLiteral("Pièce / Réf"),
             [](const LedgerEntry& e) { return e.reference(); },
             {},
             kit::ColumnLook::Mono},
            {QStringLiteral("Libellé de l'écriture"), [](const LedgerEntry& e) { return e.wording(); }},
            {QStringLiteral("Débit (+)"),
             [](const LedgerEntry& e) { return ledgerAmount(e.debit()); },
             {},
             kit::ColumnLook::Figure},
            {QStringLiteral("Crédit (-)"),
             [](const LedgerEntry& e) { return ledgerAmount(e.credit()); },
             {},
             kit::ColumnLook::Figure},
        },
        this);
    m_model->setRowTitle(
        [](const LedgerEntry& e) { return e.reference() + QStringLiteral(" — ") + e.wording(); });
    showFiltered();
    reload();
}

// A read that throws leaves the earlier entries in place. The document is refreshed last, once the
// model holds the new rows.
QCoro::Task<> LedgerScreen::load() {
    m_entries = CashOfficeStore(*context().db).ledger();
    kit::setButtonText(filterButton(Filter::All), QStringLiteral("Toutes les écritures (%1)").arg(m_entries.size()));
    showFiltered();
    refreshDocument();
    co_return;
}

QPushButton* LedgerScreen::filterButton(Filter filter) const {
    return m_filters->button(int(filter));
}

void LedgerScreen::setFilter(Filter filter) {
    m_filter = filter;
    showFiltered();
}

void LedgerScreen::showFiltered() {
    // Every entry shown shares the list read; a filter copies those it keeps.
    QList<LedgerEntry> shown;
    if (m_filter == Filter::All) {
        shown = m_entries;
    } else {
        for (const LedgerEntry& e : std::as_const(m_entries))
            if (keeps(m_filter, e))
                shown.append(e);
    }
    qint64 debits = 0;
    qint64 credits = 0;
    // The sums cover the shown entries only. Take one debit of 15000 and one credit of 4000: All
    // gives 15000 and 4000, while Credits leaves the first entry out of both sums. std::as_const
    // matters here: a plain loop would detach the list shared with m_entries and copy it.
    for (const LedgerEntry& e : std::as_const(shown)) {
        debits += e.debit();
        credits += e.credit();
    }
    // The move empties shown, so the sums have to be finished before it.
    m_model->setRows(std::move(shown));
    m_filters->setChosen(int(m_filter));
    m_totals->setText(QStringLiteral("Total Débit : %1 F | Total Crédit : %2 F")
                          .arg(runtime::formatNumber(debits), runtime::formatNumber(credits)));
}

void LedgerScreen::fillDocument(kit::PrintablePanel& panel) {
    // The table scrolls on screen: laying out thousands of rows in the page
    // would cost every opening and filter. Printing grows it to all its rows.
    m_table = new kit::RecordsView;
    // Each call makes a new view over the one model owned by the screen, so rows and filter carry
    // over to it.
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Écritures du grand livre"));
    // Column 2, counted from 0, is the entry's wording; it takes the spare width.
    m_table->setColumnStretch(2);
    m_table->setMinimumHeight(kTableHeight);
    panel.body()->addWidget(m_table);
}

QString LedgerScreen::printName() const {
    return QStringLiteral("Exporter ou imprimer le grand livre");
}

} // namespace brevaro::screens::finance
