// The student records: the 360 view of a pupil (parent, class, teachers,
// receipts), the receipts a terminal issues from its book on the records
// screen, the emergency contact it changes, and the demo pupil with no
// relations at all.

#include "devserver/DemoData.h"
#include "devserver/ServerCore.h"

#include <QRegularExpression>

namespace devserver {

namespace {

// Builds the view of one pupil with the records around it, and applies two kinds of queued change
// to a pupil. The read side resolves the id within the caller's school, then turns SQL rows for
// parent, class, teachers and receipts into one flat list of nodes around a centre. The write side
// is reached from push through applyMutation: it claims its own entity and action pairs, checks
// the payload, then updates the phone number or hands a receipt to recordReceipt. It opens no
// transaction itself and relies on the one push holds around the whole request.
QJsonObject neighbour(const QString& id, const QString& type, const QString& label,
                      const QJsonObject& metadata = {}) {
    return QJsonObject{{"id", id}, {"type", type}, {"label", label}, {"metadata", metadata}};
}

// A whole number of at least 1, sent as text ("1042") or as a number.
std::optional<qint64> wholePositive(const QJsonValue& v) {
    std::optional<qint64> n;
    if (v.isString()) {
        // Fifteen digits at most, so toLongLong cannot overflow. "1042" gives 1042, while "12.5"
        // and "-3" do not match and leave n empty.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
        if (digits.match(v.toString()).hasMatch())
            n = v.toString().toLongLong();
    } else if (v.isDouble() && v.toDouble() < 9e15 && double(qint64(v.toDouble())) == v.toDouble()) {
        // Below 9e15 a double still holds whole numbers exactly, and a fraction fails the round
        // trip in the condition: 12.5 becomes 12, which differs.
        n = qint64(v.toDouble());
    }
    // Zero gets through both branches above and is turned away here.
    if (n && *n >= 1)
        return n;
    return std::nullopt;
}

} // namespace

void ServerCore::addStudentRecordRoutes() {
    route("GET", "/api/v1/graph/context-360/{}/{}", true, [this](Context& c) { return studentContext360(c); });
}

Response ServerCore::studentContext360(Context& c) {
    const Response unknown = Response::error(404, QStringLiteral("Élève introuvable."), QStringLiteral("not_found"));
    if (c.params.value(0) != QLatin1String("student"))
        return unknown;
    const QString id = QUrl::fromPercentEncoding(c.params.value(1).toUtf8());
    // The lookup is limited to the caller's school, so a pupil of another school gets the same 404
    // as one that does not exist.
    const std::optional<qint64> student = resolveStudent(c.caller.schoolId, id);
    if (!student)
        return unknown;

    // The LEFT JOIN keeps the pupil's row when class_id is null; the class name is then null too,
    // and is read only after the check on column 3.
    Statement row = m_db.prepare(
        "SELECT s.first_name, s.last_name, s.telephone_parent, s.class_id, c.name FROM students s "
        "LEFT JOIN classes c ON c.id = s.class_id WHERE s.id = ?1");
    row.bind(1, *student);
    row.next();
    const QString name = row.text(1) + QLatin1Char(' ') + row.text(0);
    QJsonArray neighbours;
    if (!row.isNull(2) && !row.text(2).trimmed().isEmpty())
        neighbours.append(neighbour(QStringLiteral("parent-%1").arg(*student), QStringLiteral("parent"),
                                    QStringLiteral("Parent / tuteur de ") + row.text(0),
                                    {{"phone", row.text(2)}}));
    if (!row.isNull(3)) {
        const qint64 classId = row.integer(3);
        neighbours.append(neighbour(QStringLiteral("class-%1").arg(classId), QStringLiteral("class"), row.text(4)));
        // DISTINCT lists a teacher once however many sessions they have with the class. The
        // subject shown is the teacher's own, not one read from the session.
        Statement teachers = m_db.prepare(
            "SELECT DISTINCT e.id, e.prenom, e.nom, m.nom FROM schedules sc JOIN enseignants e ON e.id = "
            "sc.enseignant_id JOIN matieres m ON m.id = e.matiere_id WHERE sc.class_id = ?1 ORDER BY e.nom, "
            "e.prenom");
        teachers.bind(1, classId);
        while (teachers.next())
            neighbours.append(neighbour(QStringLiteral("teacher-%1").arg(teachers.integer(0)),
                                        QStringLiteral("teacher"),
                                        teachers.text(1) + QLatin1Char(' ') + teachers.text(2) +
                                            QStringLiteral(" (") + teachers.text(3) + QLatin1Char(')')));
    }
    Statement receipts = m_db.prepare(
        "SELECT id, receipt_number, amount, substr(created_at, 1, 10) FROM payments WHERE student_id = ?1 "
        "ORDER BY created_at DESC, id DESC");
    receipts.bind(1, *student);
    while (receipts.next()) {
        // A payment without a receipt number is labelled as an online one; the node id uses the
        // payment's row id, which both kinds have.
        const QString what = receipts.isNull(1) ? QStringLiteral("Paiement en ligne")
                                                : QStringLiteral("Reçu n°%1").arg(receipts.integer(1));
        neighbours.append(neighbour(QStringLiteral("receipt-%1").arg(receipts.integer(0)), QStringLiteral("receipt"),
                                    QStringLiteral("%1 : %2 FCFA le %3")
                                        .arg(what)
                                        .arg(receipts.integer(2))
                                        .arg(receipts.text(3))));
    }
    return Response::json({{"success", true},
                           {"center", QJsonObject{{"id", QString::number(*student)},
                                                  {"type", "student"},
                                                  {"label", name}}},
                           {"neighbors", neighbours}});
}

// The return value has three meanings that applyMutation relies on: nullopt says the change is not
// handled here and the next handler may try, an empty string says it was applied, and other text
// is the reason for refusal.
std::optional<QString> ServerCore::applyStudentRecordChange(const Caller& caller, const QString& entityType,
                                                            const QString& action, const QString& entityId,
                                                            const QJsonObject& p, const QString& cmid) {
    const bool payment = entityType == QLatin1String("finance") && action == QLatin1String("OFFLINE_PAYMENT");
    const bool contact = entityType == QLatin1String("student") && action == QLatin1String("UPDATE_CONTACT");
    if (!payment && !contact)
        return std::nullopt;
    const std::optional<qint64> student = resolveStudent(caller.schoolId, entityId);
    if (!student)
        return QStringLiteral("élève inconnu dans cet établissement");

    if (contact) {
        const QJsonValue phone = p.value("new_phone");
        if (!phone.isString() || !isPhoneNumber(phone.toString()))
            return QStringLiteral("new_phone doit être un numéro de 8 à 15 chiffres");
        // The number is stored trimmed but with its inner separators, which isPhoneNumber ignores
        // when counting digits.
        m_db.prepare("UPDATE students SET telephone_parent = ?2, revision_id = revision_id + 1 WHERE id = ?1")
            .bindAll({*student, phone.toString().trimmed()})
            .run();
        return QString();
    }

    // Taken in cash on the records screen, from the terminal's book: kept as
    // the cash desk's receipts are, under the book's own signature.
    const std::optional<qint64> number = wholePositive(p.value("receipt_number"));
    if (!number)
        return QStringLiteral("receipt_number doit être un entier positif");
    // A receipt number may come as text, but an amount must be a JSON number, hence the extra
    // isDouble test.
    const QJsonValue amount = p.value("amount");
    if (!amount.isDouble() || !wholePositive(amount))
        return QStringLiteral("amount doit être un montant entier positif en FCFA");
    const std::optional<QString> signature = bookSignatureOf(caller, *number);
    if (!signature)
        return QStringLiteral("le reçu n°%1 n'appartient à aucun carnet attribué à ce terminal").arg(*number);
    // The method is fixed to cash and the time is the server's, whereas applyPayment takes both
    // from the payload.
    return recordReceipt(caller, *student,
                         {*number, *wholePositive(amount), QStringLiteral("ESPECES"), *signature, nowIso()}, cmid);
}

void addPupilsWithoutRelations(Database& db) {
    // No class, no parent phone, no balance and no receipt: the 360 view has nothing to draw.
    db.prepare("INSERT INTO students (school_id, first_name, last_name) SELECT id, 'Noëlle', 'Sanou' FROM schools")
        .run();
}

} // namespace devserver
