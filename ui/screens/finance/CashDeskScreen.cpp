#include "ui/screens/finance/CashDeskScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/Style.h"
#include "ui/runtime/AppContext.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/Dialogs.h"
#include "ui/runtime/French.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace brevaro::screens::finance {

namespace {

const QString kSubmitText = QStringLiteral("Encaisser & Imprimer");
const QString kBusyText = QStringLiteral("Enregistrement...");

// The cash desk alone writes amounts, dates and times in the system's locale.
QString localAmount(double amount) {
    return QLocale::system().toString(qint64(std::llround(amount)));
}

QString text(const QJsonObject& row, const char* key) {
    return kit::idText(row.value(QLatin1String(key)));
}

} // namespace

QString CashDeskScreen::recordedMessage(qint64 number) {
    return QStringLiteral(
               "Paiement enregistré hors-ligne (Reçu #%1). Il sera synchronisé dès le retour d'Internet.")
        .arg(number);
}

CashDeskScreen::CashDeskScreen(runtime::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context) {
    auto* layout = new QVBoxLayout(this);
    m_header = new kit::PageHeader(QStringLiteral("💰 Caisse & Encaissements (Mode Résilient)"));
    layout->addWidget(m_header);

    auto* cards = new QHBoxLayout;
    layout->addLayout(cards, 1);

    auto* formCard = new kit::Card(QStringLiteral("Nouvel Encaissement"));
    m_form = new kit::Form;
    m_student = new kit::Selector(QStringLiteral("Élève (Débiteurs uniquement)"));
    m_student->setPlaceholder(QStringLiteral("Sélectionnez un élève"));
    m_form->addRow(QStringLiteral("Élève (Débiteurs uniquement)"), m_student, true);
    m_amount = new kit::AmountField(QStringLiteral("Montant (FCFA)"));
    m_amount->setMinimum(1);
    m_amountRow = m_form->addRow(QStringLiteral("Montant (FCFA)"), m_amount, true);
    m_method = new kit::Selector(QStringLiteral("Moyen de paiement"));
    for (const PaymentMethod& m : paymentMethods())
        m_method->addOption(m.label, m.code);
    m_method->setValue(paymentMethods().first().code);
    m_form->addRow(QStringLiteral("Moyen de paiement"), m_method);
    m_submit = kit::makeButton(kSubmitText, kit::ButtonKind::Primary);
    m_form->setSubmitButton(m_submit);
    auto* note = new QLabel(QStringLiteral("Opération garantie même en l'absence totale de réseau."));
    note->setProperty("kitRole", QStringLiteral("tertiary"));
    note->setWordWrap(true);
    m_form->addUnderSubmit(note);
    formCard->addWidget(m_form);
    cards->addWidget(formCard, 1);

    auto* listCard = new kit::Card(QStringLiteral("Derniers reçus (Local)"));
    auto* list = new QWidget;
    m_latest = new QVBoxLayout(list);
    m_latest->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(kEmptyList);
    m_empty->setProperty("kitRole", QStringLiteral("tertiary"));
    m_latest->addWidget(m_empty);
    listCard->addWidget(list);
    listCard->body()->addStretch(1);
    cards->addWidget(listCard, 1);

    connect(m_form, &kit::Form::submitted, this, [this] { record(); });
    reload();
}

QCoro::Task<> CashDeskScreen::reload() {
    QPointer<CashDeskScreen> self(this);
    m_loading = true;
    try {
        showDebtors(m_context.db->select(sql::debtors));
        showLatest(m_context.db->select(sql::latestPayments));
        std::optional<ReceiptBook> book =
            co_await loadReceiptBook(m_context.db, m_context.sync, m_context.network);
        if (!self)
            co_return;
        m_book = book;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        qWarning().noquote() << "Erreur de chargement local :" << e.what();
    }
    m_loading = false;
    emit loaded();
}

void CashDeskScreen::showDebtors(const QList<QJsonObject>& rows) {
    QList<QPair<QString, QString>> options;
    for (const QJsonObject& r : rows) {
        const double owed = std::fabs(r.value(QStringLiteral("balance")).toDouble());
        options.append({text(r, "first_name") + QLatin1Char(' ') + text(r, "last_name") +
                            QStringLiteral(" (Reste : ") + localAmount(owed) + QStringLiteral(" FCFA)"),
                        text(r, "id")});
    }
    m_student->setOptions(options);
}

void CashDeskScreen::showLatest(const QList<QJsonObject>& rows) {
    while (QLayoutItem* item = m_latest->takeAt(0)) {
        if (item->widget() && item->widget() != m_empty)
            delete item->widget();
        delete item;
    }
    m_latest->addWidget(m_empty);
    m_empty->setVisible(rows.isEmpty());
    for (const QJsonObject& r : rows) {
        auto* line = new QFrame;
        line->setObjectName(QStringLiteral("receiptLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 6, 0, 6);
        auto* left = new QVBoxLayout;
        auto* number = new QLabel(QStringLiteral("Reçu #") +
                                  receiptNumberText(r.value(QStringLiteral("receipt_number"))));
        number->setObjectName(QStringLiteral("receiptNumber"));
        const QDateTime at = runtime::parseStoredTimestamp(text(r, "created_at")).toLocalTime();
        auto* when = new QLabel(QLocale::system().toString(at, QLocale::ShortFormat) + QStringLiteral(" • ") +
                                text(r, "method"));
        when->setObjectName(QStringLiteral("receiptWhen"));
        when->setProperty("kitRole", QStringLiteral("tertiary"));
        left->addWidget(number);
        left->addWidget(when);
        row->addLayout(left, 1);
        auto* amount =
            new QLabel(QStringLiteral("+") + localAmount(r.value(QStringLiteral("amount")).toDouble()) +
                       QStringLiteral(" FCFA"));
        amount->setObjectName(QStringLiteral("receiptAmount"));
        amount->setFont(kit::monoFont(14, QFont::DemiBold));
        row->addWidget(amount);
        row->addWidget(new kit::Badge(text(r, "status"), kit::Tone::Amber));
        m_latest->addWidget(line);
    }
}

QList<QWidget*> CashDeskScreen::receiptLines() const {
    QList<QWidget*> lines;
    for (int i = 0; i < m_latest->count(); ++i) {
        QWidget* w = m_latest->itemAt(i)->widget();
        if (w && w != m_empty)
            lines.append(w);
    }
    return lines;
}

QString CashDeskScreen::emptyListText() const {
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void CashDeskScreen::setRecording(bool recording) {
    m_recording = recording;
    m_form->setBusy(recording);
    kit::setButtonText(m_submit, recording ? kBusyText : kSubmitText);
}

QCoro::Task<> CashDeskScreen::record() {
    if (m_recording)
        co_return;
    const QString studentId = m_student->value();
    const std::optional<qint64> amount = m_amount->amount();
    if (studentId.isEmpty() || !amount)
        co_return;
    if (!m_book) {
        m_context.dialogs->alert(kBlockedMessage);
        co_return;
    }
    QPointer<CashDeskScreen> self(this);
    setRecording(true);
    std::optional<qint64> number;
    try {
        if (!m_context.sync)
            throw std::runtime_error("moteur de synchronisation indisponible");
        const QDateTime now = m_context.clock ? m_context.clock->now() : QDateTime::currentDateTimeUtc();
        number = recordPayment(*m_context.db, *m_context.sync,
                               Payment{studentId, *amount, m_method->value()}, now);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Erreur lors de l'encaissement :" << e.what();
        m_context.dialogs->alert(kFailureMessage);
        setRecording(false);
        emit recordFinished();
        co_return;
    }
    if (!number) {
        // The stored book ran out under the held copy: nothing was written.
        m_book.reset();
        m_context.dialogs->alert(kBlockedMessage);
        setRecording(false);
        emit recordFinished();
        co_return;
    }
    m_student->setValue(QString());
    m_amount->clear();
    m_form->clearErrors();
    co_await reload();
    if (!self)
        co_return;
    m_context.dialogs->alert(recordedMessage(*number));
    setRecording(false);
    emit recordFinished();
}

} // namespace brevaro::screens::finance
