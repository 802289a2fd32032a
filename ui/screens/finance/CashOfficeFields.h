#pragma once

#include <QString>
#include <optional>

class QLineEdit;

namespace brevaro::screens::finance {

// The fields of the cash-office forms. Their rules are checked when the form
// is saved and told in the form's banner, in the screen's own words, so the
// rows carry no rule of their own: the " *" of a required field is part of
// its label.
QLineEdit* newTextField(const QString& accessibleName, const QString& placeholder);
// An amount typed in whole francs.
QLineEdit* newAmountField(const QString& accessibleName, const QString& placeholder);
// What an amount field holds, read by the one amount reader; nullopt unless
// it is a whole number of at least 1 franc ("15.000" and "1500,5" included).
std::optional<qint64> typedAmount(const QLineEdit* field);

} // namespace brevaro::screens::finance
