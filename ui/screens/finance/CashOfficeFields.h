#pragma once

#include <QDate>
#include <QString>
#include <optional>

class QLineEdit;

namespace brevaro::shell {
struct AppContext;
}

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

// Today's UTC date by the context's clock: the day records are dated with.
QDate utcToday(const shell::AppContext& context);

} // namespace brevaro::screens::finance
