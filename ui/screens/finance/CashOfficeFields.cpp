/*
 * Makes the text inputs of the cash-office forms, and supplies the checked amount and the UTC day
 * that their records need.
 */
#include "ui/screens/finance/CashOfficeFields.h"

#include "ui/runtime/Clock.h"
#include "ui/runtime/French.h"
#include "ui/shell/AppContext.h"

#include <QLineEdit>

namespace brevaro::screens::finance {

QLineEdit* newTextField(const QString& accessibleName, const QString& placeholder) {
    // Made without a parent: the caller has to put the field in a layout or own it.
    auto* edit = new QLineEdit;
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QLineEdit* newAmountField(const QString& accessibleName, const QString& placeholder) {
    QLineEdit* edit = newTextField(accessibleName, placeholder);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    return edit;
}

std::optional<qint64> typedAmount(const QLineEdit* field) {
    const std::optional<qint64> amount = runtime::parseAmount(field->text());
    return amount && *amount >= 1 ? amount : std::nullopt;
}

QDate utcToday(const shell::AppContext& context) {
    // Without a clock in the context the system time serves. The conversion to UTC matters around
    // midnight: 00:30 at UTC+1 still belongs to the day before.
    return (context.clock ? context.clock->now() : QDateTime::currentDateTimeUtc()).toUTC().date();
}

} // namespace brevaro::screens::finance
