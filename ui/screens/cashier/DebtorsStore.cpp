#include "ui/screens/cashier/DebtorsStore.h"

#include "ui/runtime/JsonText.h"
#include "ui/store/DbService.h"

#include <QJsonObject>
#include <cmath>

namespace brevaro::screens::cashier {

const QString kClassDebtorsSelect = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name, b.balance FROM student_balances b "
    "JOIN students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id WHERE b.balance < 0 "
    "ORDER BY b.balance, s.last_name, s.first_name, s.id");

QList<ClassDebtor> readClassDebtors(const store::DbService& db) {
    QList<ClassDebtor> debtors;
    for (const QJsonObject& row : db.select(kClassDebtorsSelect)) {
        debtors.append(ClassDebtor{
            .studentId = runtime::idText(row.value(QStringLiteral("id"))).value_or(QString()),
            .firstName = row.value(QStringLiteral("first_name")).toString(),
            .lastName = row.value(QStringLiteral("last_name")).toString(),
            .className = row.value(QStringLiteral("class_name")).toString(),
            .owed = std::llabs(std::llround(row.value(QStringLiteral("balance")).toDouble())),
            .rank = int(debtors.size()) + 1,
        });
    }
    return debtors;
}

} // namespace brevaro::screens::cashier
