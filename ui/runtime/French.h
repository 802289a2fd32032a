#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace brevaro::runtime {

// French (fr-FR) renderings of amounts, dates and student numbers. The names
// of days and months are written here, not taken from the system locale,
// which may be absent.

enum class Suffix {
    Fcfa, // " FCFA", the usual form
    F,    // " F", compact places and dashboards
};

// Whole francs with fr-FR digit grouping (U+202F NARROW NO-BREAK SPACE every
// three digits) and the suffix: "1 500 FCFA", "0 FCFA", "-25 000 F".
QString formatAmount(qint64 amount, Suffix suffix = Suffix::Fcfa);
// Rounded to whole francs, half away from zero; a value that is not a number
// counts as 0.
QString formatAmount(double amount, Suffix suffix = Suffix::Fcfa);
// Plain int and long would be ambiguous between the two above.
inline QString formatAmount(int amount, Suffix suffix = Suffix::Fcfa) {
    return formatAmount(qint64(amount), suffix);
}
inline QString formatAmount(long amount, Suffix suffix = Suffix::Fcfa) {
    return formatAmount(qint64(amount), suffix);
}
// The grouped number alone: "1 500".
QString formatNumber(qint64 value);

// The one reader of amounts typed in whole francs, for every screen: digits,
// either ungrouped ("15000") or in groups of three after a first group of one
// to three digits, separated by one space, no-break space or narrow no-break
// space ("15 000", as formatNumber writes it); spaces around are ignored.
// A sign, a decimal separator, letters or a currency are refused, so
// "15.000" and "15,5" are never read as 15 or 15000. nullopt when refused,
// empty, or beyond qint64; then *tooLarge, when given, says whether the
// text was well-formed digits too large to hold.
std::optional<qint64> parseAmount(const QString& text, bool* tooLarge = nullptr);

// A decimal number typed with a point or a comma ("38.5", "38,5", "12",
// ",5"); no sign, no grouping, no exponent. nullopt when refused or empty.
std::optional<double> parseDecimal(const QString& text);

// "lundi 15 septembre": weekday and month in full, lower case, no year.
QString formatLongDay(const QDate& date);
// "15/09/2025".
QString formatShortDate(const QDate& date);
// "15 sept., 14:05": day, short month name, local hours and minutes.
QString formatDayMonthTime(const QDateTime& dateTime);

enum class TimePrecision { Minutes, Seconds };
// The fr-FR short date and time in local time: "15/09/2025 14:05", or with
// Seconds "15/09/2025 14:05:00" (what toLocaleString gives in a browser).
// Screens show minutes unless their text asks for seconds.
QString formatDateTime(const QDateTime& dateTime, TimePrecision precision = TimePrecision::Minutes);
// "14:05", local time.
QString formatTime(const QDateTime& dateTime);

// Reads a stored time stamp: the database's UTC "YYYY-MM-DD HH:MM:SS" or an
// ISO date-time (with Z or an offset; without one it is taken as UTC, as the
// database writes it). Invalid when the text is neither.
QDateTime parseStoredTimestamp(const QString& text);

// Lower-case French names; weekday 1 is Monday, month 1 is January.
QString weekdayName(int weekday);
QString monthName(int month);
QString shortMonthName(int month);

// "MAT-" and the first length characters of the id in capitals
// (8 on identity documents and statements, 6 on lists and cards).
QString studentNumber(const QString& id, int length = 8);

} // namespace brevaro::runtime
