// The demo cases of the cash office, placed on the last students of a school
// so that the rest of the generated school stays as it was: instalments due on
// the reference day and the day before (partly and fully paid), credits with
// and without a class, a debtor without a class, a student without a balance.

#include "devserver/DemoData.h"
#include "devserver/Sql.h"

#include <QDate>

namespace devserver {

void addCashOfficeCases(Database& db, qint64 schoolId, const QDate& today) {
    QList<qint64> last;
    {
        Statement st = db.prepare("SELECT id FROM students WHERE school_id = ?1 ORDER BY id DESC LIMIT 6");
        st.bind(1, schoolId);
        while (st.next())
            last << st.integer(0);
    }
    if (last.size() < 6)
        return;
    const auto setBalance = [&](qint64 student, qint64 balance) {
        db.prepare("UPDATE balances SET balance = ?2 WHERE student_id = ?1").bindAll({student, balance}).run();
    };
    const auto dropClass = [&](qint64 student) {
        db.prepare("UPDATE students SET class_id = NULL WHERE id = ?1").bind(1, student).run();
    };
    dropClass(last[0]);
    setBalance(last[0], 12500); // a credit without a class
    dropClass(last[1]);
    setBalance(last[1], -15000); // a debtor without a class
    db.prepare("DELETE FROM balances WHERE student_id = ?1").bind(1, last[2]).run();
    setBalance(last[3], 12500); // a credit with a class

    const QString yesterday = today.addDays(-1).toString(Qt::ISODate);
    const QString day = today.toString(Qt::ISODate);
    struct Due {
        qint64 student;
        const char* libelle;
        qint64 amount;
        qint64 paid;
        QString due;
    };
    const Due dues[] = {
        {last[4], "Frais de cantine — échéance d'hier", 10000, 4000, yesterday},
        {last[5], "Frais de cantine — échéance d'hier", 10000, 10000, yesterday},
        {last[4], "Frais de transport — échéance du jour", 8000, 0, day},
        {last[5], "Frais de transport — échéance du jour", 8000, 2500, day},
    };
    for (const Due& d : dues) {
        const char* status = d.paid >= d.amount ? "soldee" : (d.due < day ? "en_retard" : "en_attente");
        db.prepare("INSERT INTO deadlines (school_id, student_id, libelle, amount, paid_amount, due_date, status) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .bindAll({schoolId, d.student, QString::fromUtf8(d.libelle), d.amount, d.paid, d.due, status})
            .run();
    }
}

} // namespace devserver
