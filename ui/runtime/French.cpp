/*
 * Turns numbers, dates and times into French text, and typed or stored text back into values. The
 * integer and floating-point amounts share one path: the second is rounded and clamped, then both
 * go through formatNumber, whose grouping parseAmount reads back for values that are not negative.
 * Date and time functions answer an empty string for an invalid input, and those taking a
 * QDateTime convert it to local time first. parseStoredTimestamp works the other way and supplies
 * UTC where the text names no zone. The only lasting state is the name tables, built on first use
 * and never changed.
 */
#include "ui/runtime/French.h"

#include <QTimeZone>
#include <array>
#include <cmath>
#include <limits>

namespace brevaro::runtime {

namespace {

constexpr QChar narrowNoBreakSpace(0x202F);

// Monday comes first because QDate::dayOfWeek counts from 1 for Monday and weekdayName subtracts
// 1; another order would shift every name.
const std::array<QString, 7>& weekdays() {
    static const std::array<QString, 7> names = {
        QStringLiteral("lundi"),    QStringLiteral("mardi"),    QStringLiteral("mercredi"),
        QStringLiteral("jeudi"),    QStringLiteral("vendredi"), QStringLiteral("samedi"),
        QStringLiteral("dimanche"),
    };
    return names;
}

const std::array<QString, 12>& months() {
    static const std::array<QString, 12> names = {
        QStringLiteral("janvier"), QStringLiteral("février"),  QStringLiteral("mars"),
        QStringLiteral("avril"),   QStringLiteral("mai"),      QStringLiteral("juin"),
        QStringLiteral("juillet"), QStringLiteral("août"),     QStringLiteral("septembre"),
        QStringLiteral("octobre"), QStringLiteral("novembre"), QStringLiteral("décembre"),
    };
    return names;
}

const std::array<QString, 12>& shortMonths() {
    // Must keep the calendar order of months(), since both are indexed by month - 1. The points
    // are part of the text: mars, mai, juin and août are not shortened and have none.
    static const std::array<QString, 12> names = {
        QStringLiteral("janv."), QStringLiteral("févr."), QStringLiteral("mars"),  QStringLiteral("avr."),
        QStringLiteral("mai"),   QStringLiteral("juin"),  QStringLiteral("juil."), QStringLiteral("août"),
        QStringLiteral("sept."), QStringLiteral("oct."),  QStringLiteral("nov."),  QStringLiteral("déc."),
    };
    return names;
}

QString suffixText(Suffix suffix) {
    return suffix == Suffix::F ? QStringLiteral(" F") : QStringLiteral(" FCFA");
}

} // namespace

QString formatNumber(qint64 value) {
    // Built on the unsigned magnitude so that the smallest qint64 has one too.
    const bool negative = value < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude);
    QString out;
    // Room for the digits, at most one separator per three of them, and the sign.
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative)
        out.append(QLatin1Char('-'));
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in where the number of digits still to write is a multiple of three.
        // For 1234567, n is 7, so it falls before i = 1 (6 left) and i = 4 (3 left). The test on i
        // keeps 123 from starting with one.
        if (i > 0 && (n - i) % 3 == 0)
            out.append(narrowNoBreakSpace);
        out.append(digits.at(i));
    }
    return out;
}

std::optional<qint64> parseAmount(const QString& text, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto isGroupSpace = [](QChar c) {
        return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == narrowNoBreakSpace;
    };
    // Digits between group spaces; the first group may be short, the others
    // hold exactly three. No group spaces at all is fine too.
    qsizetype groupLength = 0;
    // Set at the first group space. From then on each closed group must hold exactly three digits,
    // while an ungrouped number may run to any length.
    bool grouped = false;
    bool overflow = false;
    qint64 value = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (isGroupSpace(c)) {
            // A space closes the group before it. "1  500" fails on the empty group between its
            // two spaces, "1500 000" on a first group of four, and "1 50 000" on a middle group of
            // two.
            if (groupLength == 0 || (grouped && groupLength != 3) || groupLength > 3)
                return std::nullopt;
            grouped = true;
            groupLength = 0;
            continue;
        }
        // Only ASCII digits: QChar::isDigit would also take Arabic-Indic ones.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // The test below asks whether value * 10 + digit still fits before computing it, as signed
        // overflow is undefined. Once overflow is set the value no longer matters, but the loop
        // goes on checking the form.
        const int digit = c.unicode() - '0';
        // Read on to the end: a letter further on is a typing fault, not a size.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        ++groupLength;
    }
    // The last group has no space after it to check it, so it is checked here: "15 00" is refused,
    // "15 000" gives 15000.
    if (grouped && groupLength != 3)
        return std::nullopt;
    // Reached only by well-formed text, so tooLarge is never set for a typing fault, even a very
    // long one.
    if (overflow) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimal(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int digits = 0;
    int separators = 0;
    for (const QChar c : t) {
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            ++separators;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else
            return std::nullopt;
    }
    // A lone "," has no digit, and "1.234,5" has two separators, so neither is guessed at.
    if (digits == 0 || separators > 1)
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatAmount(qint64 amount, Suffix suffix) {
    return formatNumber(amount) + suffixText(suffix);
}

QString formatAmount(double amount, Suffix suffix) {
    // Infinities are caught here as well as NaN, so they show as 0 and not as the clamped
    // extremes.
    if (!std::isfinite(amount))
        return formatAmount(qint64(0), suffix);
    // std::round goes half away from zero; the clamp keeps the conversion
    // defined for absurd inputs.
    const double rounded = std::round(amount);
    // Just under 2^63, about 9.223e18, so any double strictly between the two limits converts to
    // qint64. From the limit on, the result is the largest or smallest qint64, not the value
    // itself.
    constexpr double limit = 9.2e18;
    const qint64 whole = rounded >= limit    ? std::numeric_limits<qint64>::max()
                         : rounded <= -limit ? std::numeric_limits<qint64>::min()
                                             : qint64(rounded);
    return formatAmount(whole, suffix);
}

QString weekdayName(int weekday) {
    if (weekday < 1 || weekday > 7)
        return {};
    // The range check above guards this index, as std::array does not check it.
    return weekdays()[std::size_t(weekday - 1)];
}

QString monthName(int month) {
    if (month < 1 || month > 12)
        return {};
    return months()[std::size_t(month - 1)];
}

QString shortMonthName(int month) {
    if (month < 1 || month > 12)
        return {};
    return shortMonths()[std::size_t(month - 1)];
}

QString formatLongDay(const QDate& date) {
    if (!date.isValid())
        return {};
    return weekdayName(date.dayOfWeek()) + QLatin1Char(' ') + QString::number(date.day()) + QLatin1Char(' ') +
           monthName(date.month());
}

QString formatShortDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString formatTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return {};
    return dateTime.toLocalTime().time().toString(QStringLiteral("HH:mm"));
}

QString formatDateTime(const QDateTime& dateTime, TimePrecision precision) {
    if (!dateTime.isValid())
        return {};
    // Date and time must come from the same converted value: at UTC+1, 23:30 UTC is 00:30 on the
    // next day, and mixing the two would show the wrong date.
    const QDateTime local = dateTime.toLocalTime();
    return formatShortDate(local.date()) + QLatin1Char(' ') +
           local.time().toString(precision == TimePrecision::Seconds ? QStringLiteral("HH:mm:ss")
                                                                     : QStringLiteral("HH:mm"));
}

QString formatDayMonthTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    return QString::number(local.date().day()) + QLatin1Char(' ') + shortMonthName(local.date().month()) +
           QStringLiteral(", ") + local.time().toString(QStringLiteral("HH:mm"));
}

QDateTime parseStoredTimestamp(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The database's own "YYYY-MM-DD HH:MM:SS" is read by its parts: lists
    // read thousands of them, and the general parser goes through the local
    // time zone for each.
    if (trimmed.size() == 19 && trimmed.at(10) == QLatin1Char(' ')) {
        // Characters 0 to 9 are the date, 10 is the space and 11 to 18 the time. If either part is
        // invalid, the general parsers below still get the text.
        const QDate day = QDate::fromString(trimmed.first(10), Qt::ISODate);
        const QTime time = QTime::fromString(trimmed.sliced(11), Qt::ISODate);
        if (day.isValid() && time.isValid())
            return QDateTime(day, time, QTimeZone::utc());
    }
    QDateTime dt = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    // Text without a zone was parsed as local time. setTimeZone keeps the clock reading and
    // changes only its zone, so 14:05 becomes 14:05 UTC; toUTC would shift the hours instead. Text
    // with Z or an offset is not local time and keeps its own.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeZone(QTimeZone::utc());
    return dt;
}

QString studentNumber(const QString& id, int length) {
    // QString::left returns the whole string for a negative count, so the clamp makes such a
    // length give "MAT-" alone. An id shorter than length is used whole, without padding.
    return QStringLiteral("MAT-") + id.left(std::max(0, length)).toUpper();
}

} // namespace brevaro::runtime
