/*
 * Builds the payment form and posts what it holds, with m_key naming the payment and m_sending
 * barring a second post. Every edit of amount, mode or target clears m_key, and submit() draws a
 * new one only when it finds none. Both the button and the Return key lead to submit(), which
 * sends, settles whether the key survives, then reports in the banner. updateSubmit() derives the
 * button's state and text from m_sending and the amount, so it must run after either changes.
 */
#include "ui/screens/cashier/PaymentFormScreen.h"

#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/NumberFields.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/frame/ScreenRegistry.h"
#include "ui/sync/ApiClient.h"
#include "ui/sync/SyncEngine.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

namespace brevaro::screens::cashier {

// The first of each pair is sent as "mode", the second is displayed. The first entry is the one
// selected when the form opens.
const QList<std::pair<QString, QString>>& PaymentFormScreen::modes() {
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("especes"), QStringLiteral("Espèces")},
        {QStringLiteral("cheque"), QStringLiteral("Chèque")},
        {QStringLiteral("virement"), QStringLiteral("Virement")},
        {QStringLiteral("wave"), QStringLiteral("Wave")},
        {QStringLiteral("orange_money"), QStringLiteral("Orange Money")},
    };
    return list;
}

// The keys are sent as "poste_cible". The constructor checks the first entry, so its place in the
// list decides the default.
const QList<std::pair<QString, QString>>& PaymentFormScreen::targets() {
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("auto"), QStringLiteral("Automatique")},
        {QStringLiteral("inscription"), QStringLiteral("Droits d'inscription")},
        {QStringLiteral("scolarite"), QStringLiteral("Scolarité")},
    };
    return list;
}

PaymentFormScreen::PaymentFormScreen(shell::AppContext& context, QString studentId, QWidget* parent)
    : common::Screen(context, Page{.title = QStringLiteral("Encaisser"), .offlineBadge = true}, parent)
    , m_studentId(std::move(studentId)) {
    auto* card = new kit::Card;
    auto* explain = new QLabel(QStringLiteral(
        "En automatique, le versement règle d'abord l'inscription puis affecte le reste à la scolarité."));
    explain->setWordWrap(true);
    card->body()->addWidget(explain);

    auto* targetRow = new QHBoxLayout;
    m_targets = new QButtonGroup(this);
    m_targets->setExclusive(true);
    for (const auto& [key, label] : targets()) {
        auto* button = new QPushButton(label);
        button->setCheckable(true);
        // The key travels on the button itself, where target() and targetButton() read it back
        // under the same property name.
        button->setProperty("target", key);
        button->setAccessibleName(QStringLiteral("Affecter le versement : ") + label);
        m_targets->addButton(button);
        targetRow->addWidget(button);
    }
    // Checked before buttonToggled is connected, so this first choice triggers no handler.
    m_targets->buttons().first()->setChecked(true);
    card->body()->addLayout(targetRow);

    auto* form = new QFormLayout;
    m_amount = new kit::AmountField(QStringLiteral("Montant"));
    m_mode = new QComboBox;
    m_mode->setAccessibleName(QStringLiteral("Mode"));
    for (const auto& [key, label] : modes())
        m_mode->addItem(label, key);
    form->addRow(QStringLiteral("Montant"), m_amount);
    form->addRow(QStringLiteral("Mode"), m_mode);
    card->body()->addLayout(form);

    m_submit = new QPushButton(kSubmitText);
    m_submit->setProperty("kitRole", QStringLiteral("primary"));
    m_submit->setAccessibleName(QStringLiteral("Encaisser le paiement de l'élève"));
    card->body()->addWidget(m_submit);
    body()->addWidget(card);

    m_back = new QPushButton(QStringLiteral("← Retour aux paiements en attente"));
    m_back->setProperty("kitRole", QStringLiteral("ghost"));
    body()->addWidget(m_back, 0, Qt::AlignLeft);
    body()->addStretch(1);

    // Any change makes another payment: it takes a key of its own.
    connect(m_amount, &QLineEdit::textChanged, this, [this] {
        forgetKey();
        updateSubmit();
    });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { forgetKey(); });
    // An exclusive group reports two toggles per change, one button going off and another on.
    // Acting on the second alone clears the key once.
    connect(m_targets, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            forgetKey();
    });
    // Return in the field does not pass through the button, so its enabled state has to be asked
    // for here.
    connect(m_amount, &QLineEdit::returnPressed, this, [this] {
        if (m_submit->isEnabled())
            submit();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_back, &QPushButton::clicked, this,
            [this] { shell::navigateFrom(this, QStringLiteral("/caissiere/inscriptions")); });
    updateSubmit();
}

// Gives null for a key that is not in targets(). The cast holds because the constructor puts only
// QPushButtons in the group.
QPushButton* PaymentFormScreen::targetButton(const QString& key) const {
    for (QAbstractButton* b : m_targets->buttons()) {
        if (b->property("target").toString() == key)
            return static_cast<QPushButton*>(b);
    }
    return nullptr;
}

QString PaymentFormScreen::target() const {
    QAbstractButton* chosen = m_targets->checkedButton();
    return chosen ? chosen->property("target").toString() : QStringLiteral("auto");
}

void PaymentFormScreen::updateSubmit() {
    // Text the whole-franc field refuses keeps the button off; any number it
    // takes (0 included) goes to the server, which decides.
    m_submit->setEnabled(!m_sending && m_amount->amount().has_value());
    m_submit->setText(m_sending ? kSendingText : kSubmitText);
}

QCoro::Task<> PaymentFormScreen::submit() {
    // submit() is public and can be called without the button, so both conditions are tested
    // again. The amount is dereferenced further down and must be present.
    if (m_sending || !m_amount->amount())
        co_return;
    banner()->clear();
    if (!isOnline()) {
        banner()->showWarning(kFailed);
        co_return;
    }
    // A key left from an earlier press is sent again: after a 503, an unchanged form posts the
    // same key, while changing 5000 to 6000 has cleared it and a new one is drawn.
    if (m_key.isEmpty())
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Filled in before the await, so edits made while the request runs do not alter what is sent.
    const QJsonObject body{{"eleve_id", m_studentId.toLongLong()},
                           {"montant", double(*m_amount->amount())},
                           {"mode", m_mode->currentData().toString()},
                           {"poste_cible", target()},
                           {"idempotency_key", m_key}};
    // Set before the first suspension, so a second press during the request stops at the test at
    // the top.
    m_sending = true;
    updateSubmit();
    QPointer<PaymentFormScreen> self(this);
    QString failure;
    bool recorded = false;
    try {
        auto request = context().api->post(QStringLiteral("/comptable/paiements"), body);
        co_await std::move(request);
        recorded = true;
    } catch (const sync::ApiError& error) {
        // The status decides the key's fate: a 422 clears it, a 503 keeps it for the next press.
        failure = error.message().isEmpty() ? kFailed : error.message();
        // A refusal recorded nothing; a 5xx may have recorded the payment.
        if (self && error.status() < 500)
            forgetKey();
    } catch (const std::exception&) {
        // The key stays, since this path does not tell whether the payment went through.
        failure = kFailed;
    }
    // The user may have left during the request, and every line below touches the screen's
    // members.
    if (!self)
        co_return;
    m_sending = false;
    if (recorded) {
        // Blocks textChanged while the field empties. The two things its handler does, clearing
        // the key and updating the button, are done explicitly below.
        const QSignalBlocker quiet(m_amount);
        m_amount->clear();
        forgetKey();
        banner()->showSuccess(kRecorded);
        // The local balance moves with the next pull: start it now, so the
        // cash desk never offers the old debt again.
        auto run = context().sync->triggerSync();
        Q_UNUSED(run);
    } else {
        banner()->showWarning(failure);
    }
    updateSubmit();
}

} // namespace brevaro::screens::cashier
