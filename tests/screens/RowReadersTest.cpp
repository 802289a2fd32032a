#include "tests/sync/SyncFixture.h"
#include "ui/screens/common/ScreenParts.h"

#include <gtest/gtest.h>

using namespace brevaro;
using namespace Qt::StringLiterals;
using screens::common::firstRowText;
using screens::common::rowFlag;

namespace {

// Each stored class as the stores' readers see it: an id that came as a
// number reads as its digits, and only a number that is not 0 is a set flag.
TEST(RowReaders, EachStoredClassReadsAsTextAndFlag) {
    const sync::testing::LocalStore local;
    const struct {
        const char* statement;
        QString text;
        bool flag;
    } cases[] = {
        {"SELECT '4e A' AS v", QStringLiteral("4e A"), false},
        {"SELECT 812 AS v", QStringLiteral("812"), true},
        {"SELECT 812.0 AS v", QStringLiteral("812"), true},
        {"SELECT -3 AS v", QStringLiteral("-3"), true},
        {"SELECT 0 AS v", QStringLiteral("0"), false},
        {"SELECT 1.5 AS v", QString(), false},
        {"SELECT '1' AS v", QStringLiteral("1"), false},
        {"SELECT NULL AS v", QString(), false},
        {"SELECT x'01' AS v", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const host::RowSet rows = local.db.read(QString::fromLatin1(c.statement));
        ASSERT_EQ(rows.size(), 1);
        const int v = rows.column("v"_L1);
        EXPECT_EQ(rows[0].idTextOrEmpty(v), c.text);
        EXPECT_EQ(rowFlag(rows[0], v), c.flag);
    }
}

TEST(RowReaders, FirstRowTextTellsNoRowFromAnEmptyValue) {
    const sync::testing::LocalStore local;
    const QString twoRows = QStringLiteral("SELECT 'a' AS v UNION ALL SELECT 'b' ORDER BY 1");
    EXPECT_EQ(firstRowText(local.db.read(twoRows), "v"_L1), QStringLiteral("a"));
    EXPECT_EQ(firstRowText(local.db.read(QStringLiteral("SELECT NULL AS v")), "v"_L1), QString());
    // A column the statement does not return reads as NULL.
    EXPECT_EQ(firstRowText(local.db.read(twoRows), "w"_L1), QString());
    EXPECT_EQ(firstRowText(local.db.read(QStringLiteral("SELECT 1 AS v WHERE 0")), "v"_L1), std::nullopt);
}

} // namespace
