/*
 * Reads the debtors from the local database with one select and turns each row into a ClassDebtor.
 * The order comes wholly from the SQL, and the ranks merely number it.
 */
#include "ui/screens/cashier/DebtorsStore.h"

#include "ui/screens/finance/FinanceStore.h"
#include "ui/store/DbService.h"

#include <cmath>

namespace brevaro::screens::cashier {

using namespace Qt::StringLiterals;

// Ascending order puts the largest debt first because the balances are negative: -50000 comes
// before -2000. The final s.id keeps the order fixed for students with the same name and balance.
const QString kClassDebtorsSelect = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name, b.balance FROM student_balances b "
    "JOIN students s ON s.id = b.student_id JOIN classes c ON c.id = s.class_id WHERE b.balance < 0 "
    "ORDER BY b.balance, s.last_name, s.first_name, s.id");

QList<ClassDebtor> readClassDebtors(const store::DbService& db) {
    const host::RowSet rows = db.read(kClassDebtorsSelect);
    const int id = rows.column("id"_L1), first = rows.column("first_name"_L1), last = rows.column("last_name"_L1),
              className = rows.column("class_name"_L1), balance = rows.column("balance"_L1);
    QList<ClassDebtor> debtors;
    debtors.reserve(rows.size());
    for (const auto row : rows) {
        // The rank is taken before the row is appended, so the first row finds size 0 and gets 1.
        // A balance of -15000 becomes an owed amount of 15000.
        debtors.append(ClassDebtor{
            .studentId = row.idTextOrEmpty(id),
            .firstName = row.text(first),
            .lastName = row.text(last),
            .className = row.text(className),
            .owed = std::llabs(finance::wholeFrancs(row, balance)),
            .rank = int(debtors.size()) + 1,
        });
    }
    return debtors;
}

} // namespace brevaro::screens::cashier
