/*
 * Builds two online lists that share one layout: a total above a three-column table. The shared
 * base class sets up the widgets and texts, and each derived screen supplies its server path and
 * wording. An answer reaches showAnswer(), which turns the JSON rows into ListedAmount lines
 * already formatted for display and hands them to showLines() with the server's total. A refusal
 * goes through refusalText(), where a 403 is explained by the delegation the screen needs.
 */
#include "ui/screens/cashier/DelegatedListScreens.h"

#include "ui/kit/RecordsView.h"
#include "ui/runtime/French.h"
#include "ui/shell/session/Roles.h"
#include "ui/sync/ApiClient.h"

#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace brevaro::screens::cashier {

namespace {

// A server amount: a number or numeric text, absent = 0.
QString money(const QJsonValue& value) {
    const double amount = value.isString() ? value.toString().toDouble() : value.toDouble();
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

// First name, then last name, in capitals. A missing key reads as empty text, so the space between
// them remains.
QString upperName(const QJsonObject& o) {
    return (o.value(QStringLiteral("prenom")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("nom")).toString())
        .toUpper();
}

// JSON numbers arrive as doubles; the cast drops any fraction, so 3 is written "3". Text passes
// unchanged, and null or a missing value gives an empty string.
QString textOf(const QJsonValue& value) {
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

} // namespace

// Does not load by itself: during this constructor the object is not yet the derived screen, so
// its showAnswer() could not be reached. Each derived constructor calls reload() once this one is
// done.
DelegatedListScreen::DelegatedListScreen(shell::AppContext& context, Page page, QString path, Texts texts,
                                         QWidget* parent)
    : LiveScreen(context, std::move(page), std::move(path), parent)
    , m_texts(std::move(texts)) {
    // Created without text or parent; the layout below adopts it, and showLines() fills it.
    m_total = new QLabel;
    using Model = kit::RecordsModel<ListedAmount>;
    m_model = new Model(
        {
            {QStringLiteral("Libellé"), [](const ListedAmount& l) { return l.title; }},
            {QStringLiteral("Détail"), [](const ListedAmount& l) { return l.detail; }},
            {QStringLiteral("Montant"), [](const ListedAmount& l) { return l.amount; }, {}, kit::ColumnLook::Figure},
        },
        this);
    m_model->setRowTitle([](const ListedAmount& l) {
        return l.title + QStringLiteral(" — ") + l.detail + QStringLiteral(" — ") + l.amount;
    });
    m_list = new kit::RecordsView;
    m_list->setModel(m_model);
    // Reads m_texts rather than texts, which was moved from in the initialiser list.
    m_list->setEmptyText(m_texts.emptyText);
    m_list->setColumnStretch(Title);
    m_list->setFitToRows(true);
    m_list->setAccessibleName(m_texts.listName);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_total);
    layout->addWidget(m_list);
}

// The total is the server's own figure, not a sum of the lines, so the two can differ if the
// server lists only some of the rows.
void DelegatedListScreen::showLines(const QJsonValue& total, QList<ListedAmount> lines) {
    m_total->setText(m_texts.totalCaption + money(total));
    m_model->setRows(std::move(lines));
}

// Only a 403 gets the delegation text; every other status keeps the wording of LiveScreen.
QString DelegatedListScreen::refusalText(const sync::ApiError& error) const {
    return error.status() == 403 ? m_texts.delegationText : LiveScreen::refusalText(error);
}

AbsentDebtorsScreen::AbsentDebtorsScreen(shell::AppContext& context, QWidget* parent)
    : DelegatedListScreen(context,
                          Page{.title = QStringLiteral("Débiteurs"),
                               .subtitle = QStringLiteral("Absents avec reste à payer"),
                               .loadFailureLine = QStringLiteral("Erreur chargement débiteurs absents:")},
                          QStringLiteral("/comptable/absents-debiteurs"),
                          Texts{.totalCaption = QStringLiteral("Total restant dû : "),
                                .emptyText = QStringLiteral("Aucun débiteur à signaler pour le moment."),
                                .delegationText = shell::recouvrementDelegationRequired,
                                .listName = QStringLiteral("Absents débiteurs")},
                          parent) {
    // Safe to start only here, where the shared widgets exist and showAnswer() resolves to this
    // class.
    reload();
}

// Missing or mistyped keys turn into empty objects and arrays in Qt's JSON classes. An answer
// without "data" thus gives an empty list and a total of zero, not an error.
void AbsentDebtorsScreen::showAnswer(const QJsonObject& answer) {
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    QList<ListedAmount> lines;
    for (const QJsonValue& v : data.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = v.toObject();
        lines.append({upperName(row), row.value(QStringLiteral("classe")).toString(),
                      money(row.value(QStringLiteral("reste")))});
    }
    showLines(data.value(QStringLiteral("total_reste")), std::move(lines));
}

WaveVouchersScreen::WaveVouchersScreen(shell::AppContext& context, QWidget* parent)
    : DelegatedListScreen(context,
                          Page{.title = QStringLiteral("Dépôts Wave"),
                               .subtitle = QStringLiteral("Consultation des bordereaux — lecture seule"),
                               .loadFailureLine = QStringLiteral("Erreur chargement dépôts Wave:")},
                          QStringLiteral("/comptable/finances/depots-wave"),
                          Texts{.totalCaption = QStringLiteral("Montant en attente de dépôt : "),
                                .emptyText = QStringLiteral("Aucun bordereau de dépôt Wave pour le moment."),
                                .delegationText = shell::waveDelegationRequired,
                                .listName = QStringLiteral("Bordereaux de dépôt Wave")},
                          parent) {
    reload();
}

// Reads each voucher as reference, detail and amount. The key "montant_total" occurs at two
// levels: inside a voucher it is that voucher's amount, directly under "data" it is the total
// shown above the list.
void WaveVouchersScreen::showAnswer(const QJsonObject& answer) {
    const QJsonObject data = answer.value(QStringLiteral("data")).toObject();
    QList<ListedAmount> lines;
    for (const QJsonValue& v : data.value(QStringLiteral("depots_recents")).toArray()) {
        const QJsonObject voucher = v.toObject();
        // With "nombre_paiements" at 3, the part after the date reads "3 paiement(s)", whether the
        // server sent a number or text.
        QString detail = textOf(voucher.value(QStringLiteral("date_depot"))) + QStringLiteral(" · ") +
                         textOf(voucher.value(QStringLiteral("nombre_paiements"))) + QStringLiteral(" paiement(s)");
        const QJsonObject checker = voucher.value(QStringLiteral("valide_par")).toObject();
        // A voucher nobody has validated has null or no "valide_par", which toObject() makes
        // empty, and the detail then ends at the number of payments.
        if (!checker.isEmpty())
            detail += QStringLiteral(" · validé par ") + checker.value(QStringLiteral("prenom")).toString() +
                      QLatin1Char(' ') + checker.value(QStringLiteral("nom")).toString();
        lines.append({voucher.value(QStringLiteral("reference")).toString(), detail,
                      money(voucher.value(QStringLiteral("montant_total")))});
    }
    showLines(data.value(QStringLiteral("montant_total")), std::move(lines));
}

} // namespace brevaro::screens::cashier
