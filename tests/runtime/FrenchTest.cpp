/*
 * Pins down how amounts, dates, times and student numbers are written in French, and which typed
 * texts are read back as numbers. Most tests are tables of input and expected text run through one
 * function, so a new case is one more row. Invalid dates come out as empty text, and text that
 * cannot be read comes back as an empty optional or an invalid time stamp. The time stamp tests
 * run in a fixture that fixes the process's time zone, because their expected hours depend on it.
 */
#include "ui/runtime/French.h"

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

using namespace brevaro::runtime;

namespace {

// U+202F NARROW NO-BREAK SPACE, written out so the tests do not rely on an
// invisible character in the source.
const QString nnbsp = QString(QChar(0x202F));
// Turns each underscore of a pattern into U+202F, so "1_500 FCFA" stands for the grouped amount.
// Ordinary spaces stay as they are, which keeps the one before the suffix distinct from the group
// mark.
QString grouped(const char* pattern) {
    return QString::fromUtf8(pattern).replace(QLatin1Char('_'), nnbsp);
}

// The rows around 999 and 1000 mark where the first separator appears, on both sides of zero: the
// minus sign must not count as a digit, or -999 would gain a separator. The smallest qint64 is
// there because its magnitude is one more than the largest and cannot be had by negating it.
TEST(FrenchAmounts, WholeFrancsGroupedWithNarrowNoBreakSpace) {
    const std::tuple<qint64, Suffix, const char*> cases[] = {
        {0, Suffix::Fcfa, "0 FCFA"},
        {7, Suffix::Fcfa, "7 FCFA"},
        {999, Suffix::F, "999 F"},
        {1000, Suffix::Fcfa, "1_000 FCFA"},
        {1500, Suffix::Fcfa, "1_500 FCFA"},
        {25000, Suffix::F, "25_000 F"},
        {-25000, Suffix::F, "-25_000 F"},
        {-999, Suffix::Fcfa, "-999 FCFA"},
        {-1000, Suffix::Fcfa, "-1_000 FCFA"},
        {100000, Suffix::Fcfa, "100_000 FCFA"},
        {1234567, Suffix::Fcfa, "1_234_567 FCFA"},
        {1000000000000LL, Suffix::F, "1_000_000_000_000 F"},
        {std::numeric_limits<qint64>::max(), Suffix::F, "9_223_372_036_854_775_807 F"},
        {std::numeric_limits<qint64>::min(), Suffix::F, "-9_223_372_036_854_775_808 F"},
    };
    for (const auto& [amount, suffix, expected] : cases)
        EXPECT_EQ(formatAmount(amount, suffix), grouped(expected)) << amount;
    // Plain ints, as screens hold them, pick the whole-franc form.
    const int asInt = 1500;
    // An int or a long converts equally well to qint64 and to double, so with just those two
    // overloads these calls would be ambiguous. The test thus also guards that they compile.
    const long asLong = -2000;
    EXPECT_EQ(formatAmount(asInt), grouped("1_500 FCFA"));
    EXPECT_EQ(formatAmount(asLong, Suffix::F), grouped("-2_000 F"));
    // The separator really is U+202F and the suffix a plain space.
    const QString s = formatAmount(qint64(1500));
    // One digit, the separator, three digits, a space and four letters make 10 characters, with
    // the separator at index 1 and the space at index 5.
    ASSERT_EQ(s.size(), 10);
    EXPECT_EQ(s.at(1).unicode(), 0x202F);
    EXPECT_EQ(s.at(5).unicode(), 0x20);
}

// 2.5 must give 3, where rounding half to even would give 2. Rounding comes before grouping, so
// 999.5 becomes 1000 and gains a separator. A result of zero carries no minus sign, whether from
// -0.0 or -0.4, and NaN is written as zero.
TEST(FrenchAmounts, FractionsRoundHalfAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0 FCFA"},
        {-0.0, "0 FCFA"},
        {0.4, "0 FCFA"},
        {-0.4, "0 FCFA"},
        {0.5, "1 FCFA"},
        {-0.5, "-1 FCFA"},
        {1499.5, "1_500 FCFA"},
        {-1499.5, "-1_500 FCFA"},
        {2.5, "3 FCFA"},
        {12345.49, "12_345 FCFA"},
        {999.5, "1_000 FCFA"},
        {1e15, "1_000_000_000_000_000 FCFA"},
        {std::numeric_limits<double>::quiet_NaN(), "0 FCFA"},
    };
    for (const auto& [amount, expected] : cases)
        EXPECT_EQ(formatAmount(amount), grouped(expected)) << amount;
}

// Seven days in a row cover the weekdays, and the twelve dates from January to December the
// months. The day has no leading zero, and the first of a month is a plain 1.
TEST(FrenchDates, LongDayNamesEveryWeekdayAndMonth) {
    const std::pair<QDate, const char*> cases[] = {
        {QDate(2025, 9, 15), "lundi 15 septembre"},    {QDate(2025, 9, 16), "mardi 16 septembre"},
        {QDate(2025, 9, 17), "mercredi 17 septembre"}, {QDate(2025, 9, 18), "jeudi 18 septembre"},
        {QDate(2025, 9, 19), "vendredi 19 septembre"}, {QDate(2025, 9, 20), "samedi 20 septembre"},
        {QDate(2025, 9, 21), "dimanche 21 septembre"}, {QDate(2026, 1, 1), "jeudi 1 janvier"},
        {QDate(2026, 2, 2), "lundi 2 février"},        {QDate(2026, 3, 3), "mardi 3 mars"},
        {QDate(2026, 4, 4), "samedi 4 avril"},         {QDate(2026, 5, 5), "mardi 5 mai"},
        {QDate(2026, 6, 6), "samedi 6 juin"},          {QDate(2026, 7, 7), "mardi 7 juillet"},
        {QDate(2026, 8, 8), "samedi 8 août"},          {QDate(2026, 9, 9), "mercredi 9 septembre"},
        {QDate(2026, 10, 10), "samedi 10 octobre"},    {QDate(2026, 11, 11), "mercredi 11 novembre"},
        {QDate(2026, 12, 12), "samedi 12 décembre"},
    };
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(formatLongDay(date), QString::fromUtf8(expected)) << date.toString().toStdString();
    EXPECT_EQ(formatLongDay(QDate()), QString());
}

// The numeric forms pad day and month to two digits, while the form with a month name leaves the
// day unpadded: 3 févr., but 01/01/2026. Hours are padded in both.
TEST(FrenchDates, ShortDateAndDateTimeForms) {
    EXPECT_EQ(formatShortDate(QDate(2025, 9, 15)), QStringLiteral("15/09/2025"));
    EXPECT_EQ(formatShortDate(QDate(2026, 1, 1)), QStringLiteral("01/01/2026"));
    EXPECT_EQ(formatShortDate(QDate()), QString());

    const QDateTime local(QDate(2025, 9, 15), QTime(14, 5, 9), Qt::LocalTime);
    EXPECT_EQ(formatDateTime(local), QStringLiteral("15/09/2025 14:05"));
    EXPECT_EQ(formatDateTime(local, TimePrecision::Seconds), QStringLiteral("15/09/2025 14:05:09"));
    EXPECT_EQ(formatTime(local), QStringLiteral("14:05"));
    EXPECT_EQ(formatDayMonthTime(local), QStringLiteral("15 sept., 14:05"));
    EXPECT_EQ(formatDayMonthTime(QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::LocalTime)),
              QString::fromUtf8("3 févr., 09:00"));
    EXPECT_EQ(formatDateTime(QDateTime()), QString());
}

// Time stamps are stored in UTC and shown in the machine's local time.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The text getenv() points to may be changed by the setenv() below, so it is copied into a
        // string first.
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_oldTz = tz;
        ::setenv("TZ", "Africa/Lagos", 1); // UTC+1 all year
        ::tzset();
    }
    // Puts the variable back for the tests that follow in the same process. tzset() is needed
    // after each change, so that the C library reads the variable again.
    void TearDown() override {
        if (m_hadTz)
            ::setenv("TZ", m_oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Kept apart from the text because an unset TZ and an empty one mean different things, and
    // each must be restored as it was.
    bool m_hadTz = false;
    std::string m_oldTz;
};

TEST_F(LocalZone, StoredUtcTimestampsShowInLocalTime) {
    // Text without a zone is read as UTC: 13:05 stored is 14:05 in Lagos.
    const QDateTime fromDb = parseStoredTimestamp(QStringLiteral("2025-09-15 13:05:00"));
    ASSERT_TRUE(fromDb.isValid());
    EXPECT_EQ(fromDb.toUTC().time(), QTime(13, 5));
    EXPECT_EQ(formatDateTime(fromDb), QStringLiteral("15/09/2025 14:05"));
    EXPECT_EQ(formatDateTime(fromDb, TimePrecision::Seconds), QStringLiteral("15/09/2025 14:05:00"));

    // Late in the UTC evening is already the next local day.
    EXPECT_EQ(formatDateTime(parseStoredTimestamp(QStringLiteral("2025-12-31 23:30:00"))),
              QStringLiteral("01/01/2026 00:30"));
    EXPECT_EQ(formatDateTime(parseStoredTimestamp(QStringLiteral("2025-09-15T13:05:00Z"))),
              QStringLiteral("15/09/2025 14:05"));
    // An offset in the text is honoured: 13:05 at +02:00 is 11:05 UTC, so 12:05 local. The
    // fraction of a second is accepted and does not show.
    EXPECT_EQ(formatDateTime(parseStoredTimestamp(QStringLiteral("2025-09-15T13:05:00.250+02:00"))),
              QStringLiteral("15/09/2025 12:05"));
    // Blank text, words and impossible dates such as month 13 must all give an invalid value
    // instead of a guessed date.
    for (const char* bad : {"", "   ", "hier", "2025-13-40 10:00:00"})
        EXPECT_FALSE(parseStoredTimestamp(QString::fromLatin1(bad)).isValid()) << bad;
}

// Leaving out the length means the same as 8, which for a UUID ends just before the first dash. A
// shorter id is used whole, and an empty one leaves the bare prefix.
TEST(StudentNumber, FirstCharactersInCapitals) {
    const QString id = QStringLiteral("3f2a9c1e-7b4d-4e2a-9c1e-000000000000");
    EXPECT_EQ(studentNumber(id), QStringLiteral("MAT-3F2A9C1E"));
    EXPECT_EQ(studentNumber(id, 8), QStringLiteral("MAT-3F2A9C1E"));
    EXPECT_EQ(studentNumber(id, 6), QStringLiteral("MAT-3F2A9C"));
    EXPECT_EQ(studentNumber(QStringLiteral("812"), 8), QStringLiteral("MAT-812"));
    EXPECT_EQ(studentNumber(QString(), 6), QStringLiteral("MAT-"));
}

} // namespace

// Ordinary, no-break and narrow no-break spaces all work as group marks, and outer blanks are
// ignored. Once a group mark is used, the first group has one to three digits and the rest exactly
// three, so "1500 000" is refused though "15000" is fine. Signs and suffixes are refused too. The
// last row is one above the largest qint64 and must fail, not wrap round.
TEST(FrenchAmounts, OneReaderTakesGroupedWholeFrancsAndNothingElse) {
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"15000", 15000},
        {"15 000", 15000},
        {"15\u00A0000", 15000},
        {"15\u202F000", 15000},
        {" 1 250 000 ", 1250000},
        {"0", 0},
        {"007", 7},
        {"999", 999},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9 223 372 036 854 775 807", std::numeric_limits<qint64>::max()},
        // A decimal separator is never read as a group mark or cut away.
        {"15.000", std::nullopt},
        {"15,000", std::nullopt},
        {"15,5", std::nullopt},
        {"1.5", std::nullopt},
        {"-3", std::nullopt},
        {"+3", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
        {"15 FCFA", std::nullopt},
        {"15F", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        // Groups are three digits after the first: a stray space is a typo.
        {"1 50", std::nullopt},
        {"1 5000", std::nullopt},
        {"15  000", std::nullopt},
        {"1500 000", std::nullopt},
        {"\u0661\u0665", std::nullopt}, // Arabic-Indic digits
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseAmount(QString::fromUtf8(text)), expected) << text;
    bool tooLarge = false;
    // Twenty nines exceed the 19 digits of the largest qint64. The flag lets a caller tell an
    // amount that is too big from a typing fault.
    EXPECT_EQ(parseAmount(QStringLiteral("99999999999999999999"), &tooLarge), std::nullopt);
    EXPECT_TRUE(tooLarge);
    // The flag is still true from the call before, so the reader has to clear it itself when it
    // fails for another reason.
    EXPECT_EQ(parseAmount(QStringLiteral("99999999999999999999x"), &tooLarge), std::nullopt);
    EXPECT_FALSE(tooLarge) << "a letter is a typing fault whatever the size";
    // What the product writes, it reads back.
    for (const qint64 amount : {qint64(0), qint64(5), qint64(1500), qint64(1250000), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(parseAmount(formatNumber(amount)), amount) << amount;
}

// Point and comma mean the same, and digits before the mark may be missing: ",5" is 0.5. At most
// one mark is allowed, and a lone one is no number. Unlike whole amounts, decimals take no space
// between digits. Values are compared exactly, so the result must be the same double the compiler
// makes of the literal.
TEST(FrenchDecimals, APointOrACommaAndDigitsOnly) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"38.5", 38.5}, {"38,5", 38.5}, {"38", 38.0}, {",5", 0.5}, {"0.25", 0.25}, {" 37,8 ", 37.8},
        {"38.5.1", std::nullopt}, {"38,5,", std::nullopt}, {"-1", std::nullopt}, {"1e3", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"3 8", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDecimal(QString::fromUtf8(text)), expected) << text;
}
