#include "ui/screens/cashier/ExpensesScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/runtime/French.h"
#include "ui/runtime/JsonText.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/ApiClient.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::cashier {

namespace {

QString money(const QJsonValue& value) {
    const double amount = value.isString() ? value.toString().toDouble() : value.toDouble();
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

QString categoryOf(const QJsonObject& expense) {
    const QJsonValue c = expense.value(QStringLiteral("categorie"));
    const QString name = c.isObject() ? c.toObject().value(QStringLiteral("nom")).toString() : c.toString();
    return name.isEmpty() ? QStringLiteral("Sans catégorie") : name;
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
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    m_summary = new QLabel;
    m_offline = new QLabel(kOfflineNotice);
    m_offline->setWordWrap(true);
    m_empty = new QLabel(kEmptyText);
    m_lines = new QVBoxLayout;
    layout->addWidget(m_summary);
    layout->addWidget(m_offline);
    layout->addWidget(m_empty);
    layout->addLayout(m_lines);
    m_offline->setVisible(!isOnline());
    updateButtons();
    reload();
}

QJsonArray ExpensesScreen::expensesOf(const QJsonObject& payload) {
    QJsonValue list = payload.value(QStringLiteral("depenses"));
    if (list.isUndefined() || list.isNull())
        list = payload.value(QStringLiteral("items"));
    if (list.isArray())
        return list.toArray();
    if (list.isObject() && list.toObject().value(QStringLiteral("data")).isArray())
        return list.toObject().value(QStringLiteral("data")).toArray();
    return {};
}

void ExpensesScreen::showPayload(const QJsonValue& payload) {
    const QJsonObject data = payload.toObject();
    const QJsonArray expenses = expensesOf(data);
    qint64 waiting = 0;
    const QJsonValue counted = data.value(QStringLiteral("soumises"));
    for (const QJsonValue& v : expenses)
        waiting += v.toObject().value(QStringLiteral("statut")).toString() == QLatin1String("soumise");
    if (counted.isDouble())
        waiting = qint64(counted.toDouble());
    m_summary->setText(QStringLiteral("%1 à valider · %2 ce mois")
                           .arg(waiting)
                           .arg(money(data.value(QStringLiteral("total_mois")))));

    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_buttons.clear();
    for (const QJsonValue& v : expenses) {
        const QJsonObject e = v.toObject();
        const QString id = runtime::idText(e.value(QStringLiteral("id"))).value_or(QString());
        const QString libelle = e.value(QStringLiteral("libelle")).toString();
        QString detail = categoryOf(e) + QStringLiteral(" · ") + e.value(QStringLiteral("statut")).toString();
        const QString date = e.value(QStringLiteral("date_depense")).toString();
        if (!date.isEmpty())
            detail += QStringLiteral(" · ") + date;
        auto* card = new kit::Card;
        auto* title = new QLabel(libelle);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        card->body()->addWidget(title);
        card->body()->addWidget(new QLabel(detail));
        card->body()->addWidget(new QLabel(money(e.value(QStringLiteral("montant")))));
        card->setProperty("lineText", libelle + QLatin1Char('\n') + detail + QLatin1Char('\n') +
                                          money(e.value(QStringLiteral("montant"))));
        if (e.value(QStringLiteral("statut")).toString() == QLatin1String("soumise") && !id.isEmpty()) {
            auto* button = new QPushButton(QStringLiteral("Approuver"));
            button->setAccessibleName(QStringLiteral("Approuver — ") + libelle);
            connect(button, &QPushButton::clicked, this, [this, id] { approve(id); });
            card->body()->addWidget(button, 0, Qt::AlignLeft);
            m_buttons.append({id, button});
        }
        m_lines->addWidget(card);
    }
    m_empty->setVisible(expenses.isEmpty());
    updateButtons();
}

void ExpensesScreen::networkChanged(bool online) {
    m_offline->setVisible(!online);
    updateButtons();
    common::ServerViewScreen::networkChanged(online);
}

void ExpensesScreen::updateButtons() {
    for (const auto& [id, button] : m_buttons) {
        const bool running = id == m_approving;
        button->setText(running ? QStringLiteral("…") : QStringLiteral("Approuver"));
        button->setEnabled(isOnline() && m_approving.isEmpty());
    }
    if (refreshButton())
        refreshButton()->setEnabled(isOnline() || hasData());
}

QStringList ExpensesScreen::lineTexts() const {
    QStringList out;
    for (int i = 0; i < m_lines->count(); ++i) {
        if (QWidget* w = m_lines->itemAt(i)->widget())
            out << w->property("lineText").toString();
    }
    return out;
}

QPushButton* ExpensesScreen::approveButton(const QString& expenseId) const {
    for (const auto& [id, button] : m_buttons) {
        if (id == expenseId)
            return button;
    }
    return nullptr;
}

QCoro::Task<> ExpensesScreen::approve(QString expenseId) {
    banner()->clear();
    if (!isOnline()) {
        banner()->showError(kApprovalNeedsNetwork);
        co_return;
    }
    if (!m_approving.isEmpty())
        co_return;
    m_approving = expenseId;
    updateButtons();
    QPointer<ExpensesScreen> self(this);
    QString failure;
    try {
        const QString path = QStringLiteral("/comptable/depenses/%1/approuver").arg(expenseId);
        auto request = context().api->post(path, QJsonObject{});
        co_await std::move(request);
    } catch (const sync::ApiError& error) {
        failure = error.message().isEmpty() ? kApprovalFailed : error.message();
    } catch (const std::exception&) {
        failure = kApprovalFailed;
    }
    if (!self)
        co_return;
    m_approving.clear();
    if (failure.isEmpty()) {
        co_await reload(); // through the view, which stores the new snapshot
        if (!self)
            co_return;
    } else {
        banner()->showError(failure);
    }
    updateButtons();
}

} // namespace brevaro::screens::cashier
