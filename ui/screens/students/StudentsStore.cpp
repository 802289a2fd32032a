/*
 * Reads pupils from the local database and hands their changes to the sync engine. A contact draft
 * has no table of its own: draftPhone() queues it as a mutation and draftedPhone() finds it again
 * in offline_mutations. Offline payments are delegated to FinanceStore, with only the outgoing
 * change shaped here.
 */
#include "ui/screens/students/StudentsStore.h"

#include "ui/screens/finance/FinanceStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace brevaro::screens::students {

using namespace Qt::StringLiterals;

namespace {

// The left join keeps pupils whose class is missing; an inner join would drop them from the list.
const QString kStudents = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name FROM students s LEFT JOIN classes c ON c.id = "
    "s.class_id ORDER BY s.last_name ASC");
// The highest id is the newest draft. The entity, the action and the new_phone key must match what
// draftPhone() queues, or drafts would no longer be found.
const QString kDraftedPhone = QStringLiteral(
    "SELECT json_extract(payload, '$.new_phone') AS phone FROM offline_mutations WHERE entity_type = 'student' AND "
    "action = 'UPDATE_CONTACT' AND entity_id = $1 ORDER BY id DESC LIMIT 1");

const QString kContactEntity = QStringLiteral("student");
const QString kContactAction = QStringLiteral("UPDATE_CONTACT");

} // namespace

QString StudentRecord::name() const {
    return lastName + QLatin1Char(' ') + firstName;
}

// Checks a compacted copy: "+225 07.08-09 10 11" becomes "+2250708091011", a plus and 13 digits,
// and passes. "07 08 09" leaves 6 digits and fails, as does any letter or a plus that is not
// first.
bool isEmergencyPhone(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s.\\-]"));
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{8,15}$"));
    QString compact = text.trimmed();
    compact.remove(separators);
    return digits.match(compact).hasMatch();
}

QList<StudentRecord> StudentsStore::students() const {
    const host::RowSet rows = m_db.read(kStudents);
    const int id = rows.column("id"_L1), first = rows.column("first_name"_L1), last = rows.column("last_name"_L1),
              className = rows.column("class_name"_L1);
    return rows.records<StudentRecord>([&](const auto& row) -> StudentRecord {
        return StudentRecord{
            .id = row.idTextOrEmpty(id),
            .firstName = row.text(first),
            .lastName = row.text(last),
            .className = row.text(className),
        };
    });
}

std::optional<QString> StudentsStore::draftedPhone(const QString& studentId) const {
    const host::RowSet rows = m_db.read(kDraftedPhone, QJsonArray{studentId});
    const int phone = rows.column("phone"_L1);
    // Besides a missing row, this covers a payload whose new_phone is absent or not text. The
    // emptiness test comes first because rows[0] needs a row.
    if (rows.isEmpty() || !std::holds_alternative<QString>(rows[0].value(phone)))
        return std::nullopt;
    return rows[0].text(phone);
}

void StudentsStore::draftPhone(sync::SyncEngine& engine, const QString& studentId, const QString& phone) const {
    engine.queueMutation(kContactEntity, kContactAction, studentId,
                         QJsonObject{{QStringLiteral("new_phone"), phone}});
}

std::optional<qint64> StudentsStore::takeOfflinePayment(sync::SyncEngine& engine, const QString& studentId,
                                                        qint64 amount) const {
    // The number goes out as text, the book's signature stays on this machine.
    return finance::FinanceStore(m_db).recordPayment(
        engine, finance::Payment{studentId, amount, QStringLiteral("ESPECES")},
        finance::ReceiptChange{QStringLiteral("finance"), QStringLiteral("OFFLINE_PAYMENT"),
                               [amount](qint64 number, const QString&) {
                                   // The amount stays a JSON number while the receipt number
                                   // becomes text, 42 giving "42". The amount is captured by
                                   // value, so the callback does not depend on this call's
                                   // parameters.
                                   return QJsonObject{{QStringLiteral("amount"), amount},
                                                      {QStringLiteral("receipt_number"), QString::number(number)}};
                               }});
}

} // namespace brevaro::screens::students
