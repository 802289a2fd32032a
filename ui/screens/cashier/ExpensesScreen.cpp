/*
 * Lists the expenses from a cached server view and lets the user approve those still submitted. A
 * payload arrives in showPayload(), which finds the expense array, formats each entry and fills
 * the model and the summary line. A click on a row's button leads to approve(), which posts to the
 * server and, on success, reloads through the view. The network state and m_approving together
 * decide whether the buttons can be used, so whatever changes either of them must call
 * updateButtons() afterwards.
 */
#include "ui/screens/cashier/ExpensesScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/ApiClient.h"

#include <QAccessibleInterface>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::cashier {

namespace {

QString money(const QJsonValue& value) {
    // Accepts a number or numeric text; anything else, a missing key included, counts as 0.
    const double amount = value.isString() ? value.toString().toDouble() : value.toDouble();
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

// The category may come as an object with a "nom" or as plain text. If neither yields a name, a
// fixed label stands in, so the detail line never starts with a bare separator.
QString categoryOf(const QJsonObject& expense) {
    const QJsonValue c = expense.value(QStringLiteral("categorie"));
    const QString name = c.isObject() ? c.toObject().value(QStringLiteral("nom")).toString() : c.toString();
    return name.isEmpty() ? QStringLiteral("Sans catégorie") : name;
}

// Builds the display form of one expense. The detail joins category and status, and adds the date
// only when there is one, which avoids a trailing separator.
ListedExpense listed(const QJsonObject& e) {
    QString detail = categoryOf(e) + QStringLiteral(" · ") + e.value(QStringLiteral("statut")).toString();
    const QString date = e.value(QStringLiteral("date_depense")).toString();
    if (!date.isEmpty())
        detail += QStringLiteral(" · ") + date;
    ListedExpense expense{
        .id = runtime::idTextOrEmpty(e.value(QStringLiteral("id"))),
        .libelle = e.value(QStringLiteral("libelle")).toString(),
        .detail = detail,
        .amount = money(e.value(QStringLiteral("montant"))),
    };
    // The id is required too: approve() puts it in the request path, and an empty m_approving
    // means that no approval is running.
    expense.waiting = e.value(QStringLiteral("statut")).toString() == QLatin1String("soumise") && !expense.id.isEmpty();
    return expense;
}

} // namespace

ExpensesScreen::ExpensesScreen(shell::AppContext& context, const sync::CachedView& view, QWidget* parent)
    : common::ServerViewScreen(context,
                               Page{.title = QStringLiteral("Dépenses"),
                                    .loadFailureLine = QStringLiteral("Erreur chargement dépenses:")},
                               View{.view = &view,
                                    .loadingText = QStringLiteral("Chargement des dépenses…"),
                                    .refreshText = QStringLiteral("Actualiser"),
                                    .refreshName = QStringLiteral("Recharger les dépenses"),
                                    .errorTone = kit::Tone::Amber},
                               parent) {
    // The base class provides the page, the loading text and the refresh button; only the area
    // inside content() is laid out here.
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    m_summary = new QLabel;
    m_offline = new QLabel(kOfflineNotice);
    m_offline->setWordWrap(true);
    layout->addWidget(m_summary);
    layout->addWidget(m_offline);

    using Model = kit::RecordsModel<ListedExpense>;
    m_model = new Model(
        {
            {QStringLiteral("Dépense"), [](const ListedExpense& e) { return e.libelle; }},
            {QStringLiteral("Détail"), [](const ListedExpense& e) { return e.detail; }},
            {QStringLiteral("Montant"), [](const ListedExpense& e) { return e.amount; }, {}, kit::ColumnLook::Figure},
            {QStringLiteral("Validation"),
             [this](const ListedExpense& e) { return e.id == m_approving ? QStringLiteral("…") : QString(); },
             [this](const ListedExpense& e) {
                 return e.id == m_approving ? std::optional(kit::Tone::Neutral) : std::nullopt;
             },
             kit::ColumnLook::Text, [](const ListedExpense& e) { return e.waiting ? e.id : QString(); }},
        },
        this);
    m_model->setRowTitle([](const ListedExpense& e) { return e.libelle; });
    m_list = new kit::RecordsView;
    m_list->setModel(m_model);
    // "Approuver" on the expenses still submitted; "…" in its place while
    // that expense's approval runs (its cell then has a tone).
    auto* approval = new kit::RowButtonDelegate(kApproveText, m_list);
    // One approval at a time for the whole list: while one runs, the buttons of all other rows are
    // disabled as well. The condition is read from the screen and not from the model, so a change
    // to it has to be announced through updateButtons().
    approval->setEnabledWhen([this](const QModelIndex&) { return isOnline() && m_approving.isEmpty(); });
    m_list->setItemDelegateForColumn(Approval, approval);
    m_list->setEmptyText(kEmptyText);
    m_list->setColumnStretch(Detail);
    m_list->setFitToRows(true);
    m_list->setAccessibleName(QStringLiteral("Dépenses de l'année"));
    layout->addWidget(m_list);
    connect(m_list, &kit::RecordsView::actionTriggered, this, [this](const QModelIndex& index, int) {
        // The index comes from the view, so it is mapped to the model's row and checked against
        // the current rows before use.
        const int row = kit::RecordsModelBase::sourceRow(index);
        if (row >= 0 && row < m_model->rows().size())
            approve(m_model->row(row).id);
    });
    // networkChanged() handles later changes; the state at opening has to be applied here.
    m_offline->setVisible(!isOnline());
    updateButtons();
    reload();
}

QJsonArray ExpensesScreen::expensesOf(const QJsonObject& payload) {
    QJsonValue list = payload.value(QStringLiteral("depenses"));
    // Only a missing or null "depenses" falls back to "items". An empty array is a valid answer
    // and is returned as it is.
    if (list.isUndefined() || list.isNull())
        list = payload.value(QStringLiteral("items"));
    if (list.isArray())
        return list.toArray();
    // A wrapped list such as {"depenses": {"data": [...]}} gives the inner array.
    if (list.isObject() && list.toObject().value(QStringLiteral("data")).isArray())
        return list.toObject().value(QStringLiteral("data")).toArray();
    return {};
}

void ExpensesScreen::showPayload(const QJsonValue& payload) {
    const QJsonObject data = payload.toObject();
    QList<ListedExpense> expenses;
    // Counted from the rows as a fallback, for payloads that carry no count of their own.
    qint64 waiting = 0;
    for (const QJsonValue& v : expensesOf(data)) {
        const QJsonObject e = v.toObject();
        // The comparison adds 1 for a submitted expense and 0 for any other.
        waiting += e.value(QStringLiteral("statut")).toString() == QLatin1String("soumise");
        expenses.append(listed(e));
    }
    const QJsonValue counted = data.value(QStringLiteral("soumises"));
    // The server's count wins when it is a number: with 2 submitted rows in the list and
    // "soumises" at 5, the summary says 5.
    if (counted.isDouble())
        waiting = qint64(counted.toDouble());
    m_summary->setText(QStringLiteral("%1 à valider · %2 ce mois")
                           .arg(waiting)
                           .arg(money(data.value(QStringLiteral("total_mois")))));
    m_model->setRows(std::move(expenses));
    updateButtons();
}

// Updates this screen's own notice and buttons first, then lets the base class react to the
// change.
void ExpensesScreen::networkChanged(bool online) {
    m_offline->setVisible(!online);
    updateButtons();
    common::ServerViewScreen::networkChanged(online);
}

void ExpensesScreen::updateButtons() {
    // The rows themselves may be unchanged, but the approval cells depend on the network and on
    // m_approving, so the view must be told to draw them again.
    m_model->allRowsChanged();
    if (refreshButton())
        refreshButton()->setEnabled(isOnline() || hasData());
}

QStringList ExpensesScreen::lineTexts() const {
    QStringList out;
    for (const ListedExpense& e : m_model->rows())
        out << e.lineText();
    return out;
}

QAccessibleInterface* ExpensesScreen::approveAction(const QString& expenseId) const {
    const QList<ListedExpense>& rows = m_model->rows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].id != expenseId)
            continue;
        // An accessible item's position in its row need not equal its column, so the items are
        // searched for the one that belongs to the Approval column.
        for (int item = 0; item < m_list->accessibleRowItemCount(row); ++item)
            if (m_list->rowItem(row, item).first == Approval)
                return m_list->accessibleRowItem(row, item);
    }
    return nullptr;
}

// Takes the id by value because the coroutine outlives the call: a reference could dangle once it
// suspends on the request. The steps are to check, mark as running, post, then either reload or
// show the error.
QCoro::Task<> ExpensesScreen::approve(QString expenseId) {
    banner()->clear();
    // Checked again although the button is disabled offline, since this method is public and can
    // be called without it.
    if (!isOnline()) {
        banner()->showError(kApprovalNeedsNetwork);
        co_return;
    }
    // A call made while another approval runs is dropped without a message.
    if (!m_approving.isEmpty())
        co_return;
    // Set before the request is sent, so the button is already blocked while the coroutine waits.
    m_approving = expenseId;
    updateButtons();
    // The user may leave the screen during the request. The pointer then becomes null, and it is
    // tested after each wait before any member is touched.
    QPointer<ExpensesScreen> self(this);
    QString failure;
    try {
        const QString path = QStringLiteral("/comptable/depenses/%1/approuver").arg(expenseId);
        auto request = context().api->post(path, QJsonObject{});
        co_await std::move(request);
    } catch (const sync::ApiError& error) {
        // The server's own explanation is preferred; the general text is used when it sent none.
        failure = error.message().isEmpty() ? kApprovalFailed : error.message();
    } catch (const std::exception&) {
        failure = kApprovalFailed;
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike, and before the reload, so that the fresh rows are not
    // drawn with the buttons still blocked.
    m_approving.clear();
    if (failure.isEmpty()) {
        co_await reload(); // through the view, which stores the new snapshot
        if (!self)
            co_return;
    } else {
        banner()->showError(failure);
    }
    // Needed above all after a failure, where no reload has redrawn the rows and the buttons would
    // stay blocked on screen.
    updateButtons();
}

} // namespace brevaro::screens::cashier
