/*
 * Line edits that read a whole amount or a decimal number from their text and word the reason in
 * French when it is refused. Only the limits are stored; value and error are worked out from the
 * current text on each call. Empty text yields no error, so an empty error() alone does not prove
 * there is a value.
 */
#include "ui/kit/NumberFields.h"

#include "ui/runtime/French.h"

#include <cmath>

namespace brevaro::kit {

namespace {

QString decimalText(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // Zeros are stripped only after a decimal point, so "100" with no decimals stays "100", while
    // "38.50" becomes "38,5" and "38.00" becomes "38".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

NumberField::NumberField(const QString& accessibleName, QWidget* parent)
    : QLineEdit(parent) {
    setAccessibleName(accessibleName);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// ---------------------------------------------------------------------------

AmountField::AmountField(const QString& accessibleName, QWidget* parent)
    : NumberField(accessibleName, parent) {
    setInputMethodHints(Qt::ImhDigitsOnly);
    setPlaceholderText(QStringLiteral("0"));
}

// The text is left as it is; the new limit counts from the next amount() or error().
void AmountField::setMinimum(qint64 minimum) {
    m_minimum = minimum;
}

std::optional<qint64> AmountField::amount() const {
    const std::optional<qint64> value = runtime::parseAmount(text());
    if (!value || *value < m_minimum)
        return std::nullopt;
    return value;
}

void AmountField::setAmount(std::optional<qint64> amount) {
    setText(amount ? runtime::formatNumber(*amount) : QString());
}

QString AmountField::error() const {
    return errorFor(text(), m_minimum);
}

QString AmountField::errorFor(const QString& text, qint64 minimum) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool tooLarge = false;
    const std::optional<qint64> value = runtime::parseAmount(t, &tooLarge);
    if (value && *value >= minimum)
        return {};
    // Tested before the minimum, so an oversized amount is not answered with a message about the
    // smallest one.
    if (tooLarge)
        return kTooLargeMessage;
    if (minimum > 0)
        return QStringLiteral("Saisissez un montant entier d'au moins %1 FCFA.").arg(runtime::formatNumber(minimum));
    return QStringLiteral("Saisissez un montant entier en FCFA.");
}

// ---------------------------------------------------------------------------

DecimalField::DecimalField(const QString& accessibleName, QWidget* parent)
    : NumberField(accessibleName, parent) {
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

void DecimalField::setDecimals(int decimals) {
    m_decimals = std::max(0, decimals);
}

void DecimalField::setRange(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

std::optional<double> DecimalField::value() const {
    // Empty text passes this check and goes on to parseDecimal(), whose answer is then returned.
    if (!error().isEmpty())
        return std::nullopt;
    return runtime::parseDecimal(text());
}

void DecimalField::setValue(std::optional<double> value) {
    // Rounds to the allowed decimals: 38.256 with two is written "38,26".
    setText(value ? decimalText(*value, m_decimals) : QString());
}

QString DecimalField::error() const {
    const QString t = text().trimmed();
    if (t.isEmpty())
        return {};
    const std::optional<double> value = runtime::parseDecimal(t);
    if (!value)
        return kInvalidMessage;
    // indexOf() gives -1 for the separator that is absent, so the larger index is the one in use.
    // "38,55" has it at 2 with length 5, leaving 5 - 2 - 1 = 2 figures; "38," leaves 0.
    const qsizetype separator = std::max(t.indexOf(QLatin1Char('.')), t.indexOf(QLatin1Char(',')));
    if (separator >= 0 && t.size() - separator - 1 > m_decimals) {
        return m_decimals == 0 ? QStringLiteral("Saisissez un nombre entier.")
                               : QStringLiteral("Au plus %1 chiffre%2 après la virgule.")
                                     .arg(m_decimals)
                                     .arg(m_decimals > 1 ? QStringLiteral("s") : QString());
    }
    // Both bounds are inclusive, and one that is not set is skipped. setRange() sets the two
    // together, so the message has real figures for both.
    if ((m_minimum && *value < *m_minimum) || (m_maximum && *value > *m_maximum)) {
        return QStringLiteral("Saisissez une valeur entre %1 et %2.")
            .arg(decimalText(m_minimum.value_or(0), m_decimals), decimalText(m_maximum.value_or(0), m_decimals));
    }
    return {};
}

} // namespace brevaro::kit
