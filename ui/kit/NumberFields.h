#pragma once

#include <QLineEdit>
#include <optional>

namespace brevaro::kit {

// A line edit for a number that checks what was typed. A form row holding
// one shows error() under it on submit; an empty field is the row's
// "required" business, not an error here.
class NumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberField(const QString& accessibleName = {}, QWidget* parent = nullptr);
    // "" when the text is empty or fine.
    virtual QString error() const = 0;
};

// Whole francs, read by the product's one amount reader (runtime::parseAmount):
// "15000" and "15 000" are 15000; "15.000", "15,5", "-3" or "15 FCFA" are
// refused, never rounded or cut.
class AmountField : public NumberField {
    Q_OBJECT
public:
    inline static const QString kTooLargeMessage = QStringLiteral("Montant trop élevé.");

    explicit AmountField(const QString& accessibleName = {}, QWidget* parent = nullptr);

    void setMinimum(qint64 minimum);
    qint64 minimum() const { return m_minimum; }

    // nullopt when empty, refused or below the minimum.
    std::optional<qint64> amount() const;
    // Written with French group spaces; nullopt empties the field.
    void setAmount(std::optional<qint64> amount);

    QString error() const override;
    static QString errorFor(const QString& text, qint64 minimum);

private:
    qint64 m_minimum = 0;
};

// A decimal number such as a temperature or a mark: "38.5" and "38,5" alike,
// with at most decimals() figures after the separator and an optional range.
class DecimalField : public NumberField {
    Q_OBJECT
public:
    inline static const QString kInvalidMessage = QStringLiteral("Saisissez un nombre, par exemple 38,5.");

    explicit DecimalField(const QString& accessibleName = {}, QWidget* parent = nullptr);

    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setRange(double minimum, double maximum);

    // nullopt when empty or refused.
    std::optional<double> value() const;
    // Written with a decimal comma; nullopt empties the field.
    void setValue(std::optional<double> value);

    QString error() const override;

private:
    int m_decimals = 2;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
};

} // namespace brevaro::kit
