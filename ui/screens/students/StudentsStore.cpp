#include "ui/screens/students/StudentsStore.h"

#include "ui/screens/finance/FinanceStore.h"
#include "ui/store/DbService.h"
#include "ui/sync/SyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace brevaro::screens::students {

namespace {

const QString kStudents = QStringLiteral(
    "SELECT s.id, s.first_name, s.last_name, c.name AS class_name FROM students s LEFT JOIN classes c ON c.id = "
    "s.class_id ORDER BY s.last_name ASC");
const QString kDraftedPhone = QStringLiteral(
    "SELECT json_extract(payload, '$.new_phone') AS phone FROM offline_mutations WHERE entity_type = 'student' AND "
    "action = 'UPDATE_CONTACT' AND entity_id = $1 ORDER BY id DESC LIMIT 1");

const QString kContactEntity = QStringLiteral("student");
const QString kContactAction = QStringLiteral("UPDATE_CONTACT");

} // namespace

QString StudentRecord::name() const {
    return lastName + QLatin1Char(' ') + firstName;
}

bool isEmergencyPhone(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s.\\-]"));
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{8,15}$"));
    QString compact = text.trimmed();
    compact.remove(separators);
    return digits.match(compact).hasMatch();
}

QList<StudentRecord> StudentsStore::students() const {
    QList<StudentRecord> out;
    const QList<QJsonObject> rows = m_db.select(kStudents);
    out.reserve(rows.size());
    for (const QJsonObject& row : rows)
        out.append(StudentRecord{
            .id = finance::idOf(row, QStringLiteral("id")),
            .firstName = finance::textOf(row, QStringLiteral("first_name")),
            .lastName = finance::textOf(row, QStringLiteral("last_name")),
            .className = finance::textOf(row, QStringLiteral("class_name")),
        });
    return out;
}

std::optional<QString> StudentsStore::draftedPhone(const QString& studentId) const {
    const QList<QJsonObject> rows = m_db.select(kDraftedPhone, QJsonArray{studentId});
    if (rows.isEmpty() || !rows.first().value(QStringLiteral("phone")).isString())
        return std::nullopt;
    return rows.first().value(QStringLiteral("phone")).toString();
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
                                   return QJsonObject{{QStringLiteral("amount"), amount},
                                                      {QStringLiteral("receipt_number"), QString::number(number)}};
                               }});
}

} // namespace brevaro::screens::students
