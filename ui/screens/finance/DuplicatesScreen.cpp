/*
 * Shows the stored receipts in a searchable list beside the duplicate of the chosen one. load()
 * fills the model, the filter narrows it for the list, and select() records the choice and
 * refreshes the document, which fillDocument() composes. The choice, m_selected, is a position in
 * the unfiltered model, so indexes have to be mapped through the filter each way between it and
 * the list. Changes of the list's current row come back through followCurrentRow(), which ignores
 * those caused by searching or by select() itself.
 */
#include "ui/screens/finance/DuplicatesScreen.h"

#include "ui/kit/Delegates.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/RecordsFilter.h"
#include "ui/kit/RecordsView.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/French.h"
#include "ui/runtime/Printing.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brevaro::screens::finance {

DuplicatesScreen::DuplicatesScreen(shell::AppContext& context, QWidget* parent)
    : common::DocumentScreen(
          context,
          Page{.title = QStringLiteral("🧾 Duplicatas de Reçus de Caisse"),
               .subtitle = QStringLiteral(
                   "Recherche et réimpression officielle de reçus d'encaissement délivrés en mode hors-ligne."),
               .loadFailureLine = QStringLiteral("Erreur chargement paiements:"),
               .offlineBadge = false},
          Document{.printText = QStringLiteral("🖨️ Imprimer le Duplicata"), .placeholderText = kNoSelection},
          parent) {
    // The widgets are built from the model outwards: model, filter, then list. The page's spare
    // width is shared 5 to 7 between the list and the document.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    body()->addLayout(columns, 1);

    auto* left = new QWidget;
    runtime::markNotPrinted(left);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Rechercher par n° reçu ou élève..."));
    m_search->setAccessibleName(QStringLiteral("Rechercher par n° reçu ou élève..."));
    m_search->setClearButtonEnabled(true);
    leftLayout->addWidget(m_search);

    using Model = kit::RecordsModel<Receipt>;
    // The columns must stand in the order of the Column enum, because the filter, the card and the
    // index mapping address them by its values. The last one feeds the search and has no place on
    // the card.
    m_model = new Model(
        {
            {QStringLiteral("N° reçu"), [](const Receipt& r) { return r.numberText(); }, {}, kit::ColumnLook::Mono},
            {QStringLiteral("Montant"),
             [](const Receipt& r) { return runtime::formatAmount(r.amount, runtime::Suffix::F); }, {},
             kit::ColumnLook::Figure},
            {QStringLiteral("Élève"), [](const Receipt& r) { return r.studentName(); }},
            {QStringLiteral("Date et mode"),
             [](const Receipt& r) {
                 return runtime::formatShortDate(r.issuedAt().date()) + QStringLiteral(" - ") + r.method.toUpper();
             }},
            {QStringLiteral("Numéro"), [](const Receipt& r) { return r.number; }},
        },
        this);
    m_model->setRowTitle(
        [](const Receipt& r) { return QStringLiteral("Reçu ") + r.numberText() + QStringLiteral(" — ") + r.studentName(); });
    m_filter = new kit::RecordsFilter(this);
    m_filter->setSourceModel(m_model);
    // The number as stored, so that "0" finds the receipt shown as REC-LOCAL.
    m_filter->setSearchColumns({StoredNumber, Student});
    m_list = new kit::RecordsView;
    m_list->setModel(m_filter);
    m_list->setCards(new kit::CardListDelegate({Number, Amount, -1, {{Student}, {Issued, true}}}));
    m_list->setEmptyText(kNoMatch);
    m_list->setAccessibleName(QStringLiteral("Reçus de ce poste"));
    m_list->setMaximumHeight(550);
    leftLayout->addWidget(m_list);
    leftLayout->addStretch(1);
    columns->addWidget(left, 5);
    columns->addWidget(documentArea(), 7);

    connect(m_search, &QLineEdit::textChanged, this, &DuplicatesScreen::applySearch);
    // Connected after setModel(), since Qt gives a view a new selection model with each model it
    // is set to; an earlier connection would listen to the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { followCurrentRow(current); });
    // Comes last because load() uses the model, the filter and the list.
    reload();
}

QCoro::Task<> DuplicatesScreen::load() {
    m_model->setRows(FinanceStore(*context().db).duplicateReceipts());
    // Each load goes back to the first row, the newest receipt, or to no selection when there are
    // none.
    select(m_model->rows().isEmpty() ? std::nullopt : std::optional<int>(0));
    co_return;
}

bool DuplicatesScreen::isNoMatchShown() const {
    return m_list->isShowingEmptyRow();
}

// Filtering can move the list's current row to a neighbour when the chosen one is hidden, and
// m_searching keeps followCurrentRow() from taking that for a choice. Afterwards the chosen
// receipt becomes current again if it is still listed. With receipt 3 chosen, a search that hides
// it leaves m_selected at 3, and clearing the search highlights it again.
void DuplicatesScreen::applySearch(const QString& text) {
    // Searching narrows the list; the duplicate shown stays the chosen one.
    m_searching = true;
    m_filter->setSearchText(text);
    m_searching = false;
    if (m_selected) {
        const QModelIndex shown = m_filter->mapFromSource(m_model->index(*m_selected, Number));
        if (shown.isValid())
            m_list->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    }
}

void DuplicatesScreen::followCurrentRow(const QModelIndex& current) {
    if (m_searching || !current.isValid())
        return;
    // The list gives a filtered row and m_selected holds a source row, so it is converted before
    // comparing. An empty m_selected differs from every row, so a first choice always goes
    // through.
    const int row = kit::RecordsModelBase::sourceRow(current);
    if (row != m_selected)
        select(row);
}

void DuplicatesScreen::select(std::optional<int> index) {
    // An index outside the rows counts as no selection, so m_selected is either empty or a valid
    // row at this point.
    if (index && (*index < 0 || *index >= m_model->rows().size()))
        index.reset();
    // Set before the list is touched: moving the current row calls followCurrentRow(), which then
    // finds the same row and stops instead of selecting again.
    m_selected = index;
    if (index) {
        const QModelIndex shown = m_filter->mapFromSource(m_model->index(*index, Number));
        // A receipt hidden by the search has no valid filtered index; its duplicate is still
        // shown, and the list is left as it is.
        if (shown.isValid() && m_list->selectionModel()->currentIndex().row() != shown.row())
            m_list->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    } else {
        m_list->selectionModel()->clear();
    }
    refreshDocument();
}

// Needs a selection, which hasDocument() reports; m_selected is read here without a check, as in
// fillDocument().
QString DuplicatesScreen::printName() const {
    const Receipt& r = m_model->row(*m_selected);
    return QStringLiteral("Imprimer le duplicata du reçu ") + r.numberText() + QStringLiteral(" — ") +
           r.studentName();
}

void DuplicatesScreen::fillDocument(kit::PrintablePanel& panel) {
    const Receipt& r = m_model->row(*m_selected);
    panel.setReceiptStyle(true);
    panel.addTitle(QStringLiteral("Brevaro").toUpper());
    QLabel* tagline =
        panel.addCentered(QStringLiteral("Système Autonome de Caisse Scolaire"), QStringLiteral("eyebrow"));
    // The label's font is changed on a copy and set back, as a QLabel hands its font out
    // read-only.
    QFont smallCaps = tagline->font();
    smallCaps.setCapitalization(QFont::SmallCaps);
    tagline->setFont(smallCaps);
    panel.addBadge(QStringLiteral("*** DUPLICATA OFFICIEL HORS-LIGNE ***"));
    panel.addRule();
    panel.addLine(QStringLiteral("N° Reçu :"), r.numberText());
    panel.addLine(QStringLiteral("Date d'émission :"),
                  runtime::formatDateTime(r.issuedAt(), runtime::TimePrecision::Seconds));
    panel.addLine(QStringLiteral("Élève :"), r.studentName().toUpper());
    panel.addLine(QStringLiteral("Mode de règlement :"), r.method.toUpper());
    panel.addRule();
    panel.addTotal(QStringLiteral("MONTANT ENCAISSÉ :"), runtime::formatAmount(r.amount));
    panel.addRule();
    panel.addCentered(QStringLiteral("Authentifié par signature cryptographique locale."),
                      QStringLiteral("tertiary"));
    panel.addCentered(QStringLiteral("Ce duplicata certifie le paiement enregistré en caisse."),
                      QStringLiteral("tertiary"));
}

} // namespace brevaro::screens::finance
