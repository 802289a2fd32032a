// Push and pull.

#include "devserver/ServerCore.h"

#include <QDate>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <sodium.h>

namespace devserver {

// Receives the changes queued on a terminal and sends back the school's data. push checks each
// row, skips the ones whose mutation id is already recorded, passes the rest to applyMutation and
// stores the outcome, all inside one transaction that the first refusal undoes. Handlers report by
// string, empty for success and otherwise the reason shown to the user, and resolve ids within the
// caller's school before writing. pull goes the other way: it reads table after table for that
// school and writes the JSON text directly into one buffer through PullWriter. A revoked terminal
// is stopped at the start of both.
bool isIsoDate(const QJsonValue& v) {
    // The length test keeps out a date followed by a time, which Qt's ISO parsing would accept.
    // Impossible days such as 2024-02-30 fail isValid.
    return v.isString() && v.toString().size() == 10 &&
           QDate::fromString(v.toString(), Qt::ISODate).isValid();
}

// Spaces, dots and hyphens are dropped before the digits are counted, so "70 12 34 56" is tested
// as 70123456 and passes with 8 digits. One leading plus is allowed and not counted.
bool isPhoneNumber(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\s.\\-]"));
    static const QRegularExpression rule(QStringLiteral("^\\+?[0-9]{8,15}$"));
    QString digits = text.trimmed();
    digits.remove(separators);
    return rule.match(digits).hasMatch();
}

namespace {

// Every pair the client may queue. Unknown pairs are refused: a typo in a
// client would otherwise be acknowledged and lost.
const QSet<QString>& knownChanges() {
    // Keys are entity type and action joined by a slash, the form push builds for its lookup. A
    // new kind of change has to be listed here before any handler can see it; being listed does
    // not mean that a handler exists, since applyMutation accepts the unclaimed ones as they are.
    static const QSet<QString> known = {
        "finance/OFFLINE_PAYMENT",
        "student/UPDATE_CONTACT",
        "payment/CREATE_PAYMENT",
        "grade/UPDATE_GRADE",
        "attendance/MARK_ATTENDANCE",
        "student/CREATE_STUDENT",
        "preinscription/CREATE_PREINSCRIPTION",
        "employee_attendance/MARK_EMPLOYEE_ATTENDANCE",
        "conge/CREATE_CONGE",
        "suppleance/CREATE_SUPPLEANCE",
        "signalement/CREATE_SIGNALEMENT",
        "attendance_justification/JUSTIFY_ATTENDANCE",
        "sortie_anticipee/RECORD_SORTIE_ANTICIPEE",
        "billet_reprise/CREATE_BILLET_REPRISE",
        "infirmerie_visite/RECORD_INFIRMERIE_VISITE",
        "internat_pointage/RECORD_INTERNAT_POINTAGE",
        "class_seating/SAVE_CLASS_SEATING",
        "cahier_texte/CREATE_CAHIER_TEXTE",
        "exam_result/CREATE_EXAM_RESULT",
        "conseil_classe/CREATE_CONSEIL_CLASSE",
        "supply_distribution/DISTRIBUTE_SUPPLIES",
        "cantine_pointage/RECORD_CANTINE_POINTAGE",
        "transport_pointage/RECORD_TRANSPORT_POINTAGE",
        "book_loan/RECORD_BOOK_LOAN",
        "schedule_seance/CREATE_SEANCE",
        "schedule_seance/UPDATE_SEANCE",
        "schedule_seance/DELETE_SEANCE",
        "schedule_creneau/CREATE_CRENEAU",
        "schedule_creneau/DELETE_CRENEAU",
        "schedule_salle/CREATE_SALLE",
        "schedule_salle/TOGGLE_SALLE",
        "schedule_plage/UPDATE_CLASSE_PLAGES",
        "cash_closure/CLOSE_CASH_REGISTER",
        "cash_movement/CREATE_CASH_MOVEMENT",
        "payment_promise/RECORD_PAYMENT_PROMISE",
        "wave_deposit/RECORD_WAVE_DEPOSIT",
        "demande_raf/CREATE_DEMANDE_RAF",
        "regularisation_trop_percu/RECORD_TROP_PERCU_REGULARISATION",
        "school_event/CREATE_SCHOOL_EVENT",
        "annonce/CREATE_ANNONCE",
        "delegation/CREATE_DELEGATION",
    };
    return known;
}

bool isWholePositive(const QJsonValue& v) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the cast, so the conversion to qint64 cannot overflow. Under 9e15
    // whole doubles are exact; 12.5 is cut to 12 and fails the last comparison.
    return d >= 1 && d < 9e15 && double(qint64(d)) == d;
}

QString revokedMessage() {
    return QStringLiteral("Ce terminal a été révoqué par l'administration de l'établissement.");
}

} // namespace

namespace {

// A family's passwords are never kept as sent, not even in the record of
// applied changes.
QJsonObject withPasswordsMasked(QJsonObject payload) {
    // The payload is a by-value copy, so the handlers still receive the real passwords and only
    // the stored record is masked. A key that is absent is not added.
    for (const char* key : {"password", "password_confirmation"})
        if (payload.contains(QLatin1String(key)))
            payload.insert(QLatin1String(key), QStringLiteral("***"));
    return payload;
}

} // namespace

// Each row passes the same stages in order: shape of the row, known pair, earlier result, handler,
// record of the outcome. Any refusal returns out of the loop, and leaving the function without a
// commit makes the Transaction roll back the rows already handled.
Response ServerCore::push(Context& c) {
    const Caller& caller = c.caller;
    if (caller.deviceId.isEmpty())
        return Response::error(400, QStringLiteral("L'en-tête X-Device-ID est obligatoire."),
                               QStringLiteral("device_required"));
    if (isRevoked(caller.deviceId))
        return Response::error(403, revokedMessage(), QStringLiteral("terminal_revoked"));

    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(c.request.body, &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isArray())
        return Response::error(
            422, QStringLiteral("Le corps de la requête doit être une liste JSON de modifications."),
            QStringLiteral("invalid_body"));
    // An empty list is accepted: the loop does nothing and the answer reports 0 changes with no
    // results.
    const QJsonArray rows = doc.array();

    // All of the request or nothing: the changes and their applied-id
    // records are written in one transaction.
    Transaction tx(m_db);
    QJsonObject results;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonValue rowValue = rows.at(i);
        // toObject gives an empty object when the row is something else, so the id can be read
        // here and the refusal text built before the row's type is checked.
        const QJsonObject row = rowValue.toObject();
        const QString cmid = row.value("client_mutation_id").toString().trimmed();
        // The message counts rows from 1 for the reader, while failed_mutation.index counts from 0
        // for the client. Name and reason go in through one two-argument arg call, so a "%3"
        // inside a client's id is not taken for a placeholder.
        auto refuse = [&](const QString& why) {
            const QString name = cmid.isEmpty() ? QStringLiteral("sans identifiant") : cmid;
            QJsonObject body{
                {"success", false},
                {"message", QStringLiteral("Modification n°%1 (%2) refusée : %3. Aucune modification "
                                           "de cet envoi n'a été appliquée.")
                                .arg(i + 1)
                                .arg(name, why)},
                {"error", "invalid_mutation"},
                {"failed_mutation",
                 QJsonObject{{"index", i}, {"client_mutation_id", cmid}, {"reason", why}}}};
            return Response::json(body, 422);
        };

        if (!rowValue.isObject())
            return refuse(QStringLiteral("la ligne n'est pas un objet"));
        if (cmid.isEmpty() || cmid.size() > 100)
            return refuse(QStringLiteral("client_mutation_id manquant ou invalide"));
        const QJsonValue etv = row.value("entity_type");
        const QJsonValue acv = row.value("action");
        if (!etv.isString() || etv.toString().isEmpty() || !acv.isString() || acv.toString().isEmpty())
            return refuse(QStringLiteral("entity_type et action sont obligatoires"));
        const QString entityType = etv.toString();
        const QString action = acv.toString();
        // The id is reduced to text whatever its form: 12 becomes "12", and null or a missing key
        // becomes an empty string. Each handler decides for itself whether an empty id is
        // acceptable.
        const QJsonValue eidv = row.value("entity_id");
        QString entityId;
        if (eidv.isString())
            entityId = eidv.toString();
        else if (eidv.isDouble())
            entityId = QString::number(qint64(eidv.toDouble()));
        else if (!eidv.isNull() && !eidv.isUndefined())
            return refuse(QStringLiteral("entity_id doit être un texte ou null"));
        // The payload is JSON text held inside a JSON string, so it is parsed a second time here.
        // An object placed directly in the row is refused.
        const QJsonValue pv = row.value("payload");
        if (!pv.isString())
            return refuse(QStringLiteral("payload doit être le texte JSON de la modification"));
        QJsonParseError ppe{};
        const QJsonDocument pdoc = QJsonDocument::fromJson(pv.toString().toUtf8(), &ppe);
        if (ppe.error != QJsonParseError::NoError || !pdoc.isObject())
            return refuse(QStringLiteral("payload n'est pas un objet JSON valide"));
        // Tested before the lookup of earlier results, so an unknown pair is refused even if its
        // mutation id has been used.
        if (!knownChanges().contains(entityType + QLatin1Char('/') + action))
            return refuse(QStringLiteral("type de modification inconnu (%1/%2)").arg(entityType, action));

        // Already applied (by an earlier request, or earlier in this one):
        // answer with the first result and change nothing.
        {
            Statement st =
                m_db.prepare("SELECT school_id, result FROM applied_mutations WHERE client_mutation_id = ?1");
            st.bind(1, cmid);
            if (st.next()) {
                // An id recorded by another school is refused, so that school's stored result is
                // not returned to this caller.
                if (st.integer(0) != caller.schoolId)
                    return refuse(QStringLiteral("identifiant de modification déjà utilisé"));
                // Only the status is replaced; other keys of the first result, such as
                // server_eleve_id, come back unchanged, so a terminal that lost the first answer
                // still learns the server's id.
                QJsonObject previous = QJsonDocument::fromJson(st.text(1).toUtf8()).object();
                previous.insert("status", "already_applied");
                results.insert(cmid, previous);
                continue;
            }
        }

        // The handler may add keys to this object. It is then both stored and returned, which is
        // what makes a later replay give the same answer.
        QJsonObject result{{"status", "applied"}};
        const QString why = applyMutation(caller, entityType, action, entityId, pdoc.object(), cmid, result);
        if (!why.isEmpty())
            return refuse(why);
        // Written in the same transaction as the change itself, so the two stand or fall together.
        // Without this row, a resend of the same mutation would be applied a second time. An
        // entity id that was missing is stored as NULL rather than as empty text.
        m_db.prepare("INSERT INTO applied_mutations (client_mutation_id, school_id, user_id, device_id, "
                     "entity_type, "
                     "entity_id, action, payload, result, times_applied, applied_at, seq) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, ?10, ?11)")
            .bindAll({cmid, caller.schoolId, caller.userId, caller.deviceId, entityType,
                      entityId.isEmpty() ? QVariant() : QVariant(entityId), action,
                      QString::fromUtf8(
                          QJsonDocument(withPasswordsMasked(pdoc.object())).toJson(QJsonDocument::Compact)),
                      QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), nowIso(),
                      m_mutationSeq + 1})
            .run();
        // Advanced only after the insert has succeeded. A refusal further on rolls the rows back
        // but not this counter, so seq gives an order and may have gaps.
        ++m_mutationSeq;
        results.insert(cmid, result);
    }
    // The answer is built only after the commit, so a terminal is not told of success for changes
    // that could still be undone.
    tx.commit();
    // The count in the message is the number of rows received, replays included.
    return Response::json({{"success", true},
                           {"message", QStringLiteral("%1 modification(s) reçue(s).").arg(rows.size())},
                           {"mutation_results", results},
                           {"server_time", nowIso()}});
}

// Tries the handlers in turn and stops at the first that claims the change. Those returning an
// optional give nullopt for a change that is not theirs; the others are chosen by entity type
// beforehand, and their answer is final. An empty string means success. Only applyCreateStudent is
// given result to fill.
QString ServerCore::applyMutation(const Caller& caller, const QString& entityType, const QString& action,
                                  const QString& entityId, const QJsonObject& payload, const QString& cmid,
                                  QJsonObject& result) {
    if (entityType == QLatin1String("student") && action == QLatin1String("CREATE_STUDENT"))
        return applyCreateStudent(caller, entityId, payload, result);
    if (entityType == QLatin1String("attendance") && action == QLatin1String("MARK_ATTENDANCE"))
        return applyAttendance(caller, entityId, payload);
    if (entityType == QLatin1String("payment") && action == QLatin1String("CREATE_PAYMENT"))
        return applyPayment(caller, entityId, payload, cmid);
    if (std::optional<QString> why = applyStudentRecordChange(caller, entityType, action, entityId, payload, cmid))
        return *why;
    // Everything with this prefix ends here, so later handlers never see a timetable change.
    if (entityType.startsWith(QLatin1String("schedule_")))
        return applyTimetable(caller, entityType, action, entityId, payload);
    if (std::optional<QString> why = applyServiceChange(caller, entityType, action, entityId, payload))
        return *why;
    if (isSchoolLifeChange(entityType))
        return applySchoolLife(caller, entityType, entityId, payload, cmid);
    if (const std::optional<QString> why = applyTeaching(caller, entityType, action, entityId, payload))
        return *why;
    if (const std::optional<QString> why = applyCashOffice(caller, entityType, entityId, payload))
        return *why;
    if (const std::optional<QString> why = applyEnrolment(caller, entityType, action, payload))
        return *why;
    // The other known changes are recorded as received.
    return {};
}

// Tries the text as a server id first, then as a local id. If "42" is not a pupil of this school,
// it is still looked up among the school's local ids. This is what lets a payment or an attendance
// mark queued offline refer to a pupil created earlier in the same push.
std::optional<qint64> ServerCore::resolveStudent(qint64 schoolId, const QString& id) {
    if (const std::optional<qint64> n = idFromText(id)) {
        if (m_db.scalar("SELECT COUNT(*) FROM students WHERE id = ?1 AND school_id = ?2", {*n, schoolId}) > 0)
            return n;
    }
    // A student created offline, named by the terminal's local id.
    Statement st =
        m_db.prepare("SELECT student_id FROM student_local_ids WHERE school_id = ?1 AND local_id = ?2");
    // Trimmed because applyCreateStudent stores the local id trimmed.
    st.bindAll({schoolId, id.trimmed()});
    if (st.next())
        return st.integer(0);
    return std::nullopt;
}

// Gives nullopt for an unusable id as well as for a class of another school. Callers for whom the
// class is optional must therefore test for an absent value first, or it would be refused as
// unknown.
std::optional<qint64> ServerCore::resolveClass(qint64 schoolId, const QJsonValue& id) {
    const std::optional<qint64> n = idFromJson(id);
    if (n && m_db.scalar("SELECT COUNT(*) FROM classes WHERE id = ?1 AND school_id = ?2", {*n, schoolId}) > 0)
        return n;
    return std::nullopt;
}

// Creates the pupil, the link from the terminal's local id and the opening balance. All checks
// come before the first insert, and the new server id is returned to the terminal through result.
QString ServerCore::applyCreateStudent(const Caller& caller, const QString& entityId, const QJsonObject& p,
                                       QJsonObject& result) {
    const QString localId = entityId.trimmed();
    if (localId.isEmpty())
        return QStringLiteral("entity_id (identifiant local de l'élève) manquant");
    // The same local id sent under a second mutation id names the same student.
    {
        Statement st =
            m_db.prepare("SELECT student_id FROM student_local_ids WHERE school_id = ?1 AND local_id = ?2");
        st.bindAll({caller.schoolId, localId});
        if (st.next()) {
            // The pupil already exists, so the rest of the payload is neither checked nor applied;
            // the terminal just gets the id it needs.
            result.insert("server_eleve_id", st.integer(0));
            return {};
        }
    }
    // toString gives an empty string for anything but text, so a missing, numeric or blank name
    // ends in the same refusal.
    const QString first = p.value("first_name").toString().trimmed();
    const QString last = p.value("last_name").toString().trimmed();
    if (first.isEmpty() || last.isEmpty())
        return QStringLiteral("first_name et last_name sont obligatoires");
    QVariant classId;
    qint64 dueAtEnrolment = 0;
    const QJsonValue cv = p.value("class_id");
    // A missing key, null and "" all mean no class: classId stays null and nothing is due.
    if (!cv.isUndefined() && !cv.isNull() && !(cv.isString() && cv.toString().isEmpty())) {
        const std::optional<qint64> cls = resolveClass(caller.schoolId, cv);
        if (!cls)
            return QStringLiteral("classe inconnue dans cet établissement");
        classId = *cls;
        dueAtEnrolment =
            m_db.scalar("SELECT frais_inscription + scolarite_annuelle FROM classes WHERE id = ?1", {*cls});
    }
    // Only a missing key or null leaves the status open. Unlike the class and the birth date, an
    // empty string is refused here, as it is neither AFF nor NAFF.
    const QJsonValue statut = p.value("statut_eleve");
    if (!statut.isUndefined() && !statut.isNull() && statut.toString() != QLatin1String("AFF") &&
        statut.toString() != QLatin1String("NAFF"))
        return QStringLiteral("statut_eleve doit valoir AFF ou NAFF");
    if (statut.toString() == QLatin1String("AFF") &&
        p.value("matricule_desps").toString().trimmed().isEmpty())
        return QStringLiteral("matricule_desps obligatoire pour un élève affecté (AFF)");
    const QJsonValue birth = p.value("date_naissance");
    if (!birth.isUndefined() && !birth.isNull() && !(birth.isString() && birth.toString().isEmpty()) &&
        !isIsoDate(birth))
        return QStringLiteral("date_naissance doit être une date AAAA-MM-JJ");
    // Blank or non-text values become a null QVariant, so the column holds no value instead of an
    // empty string.
    auto optText = [&](const char* key) {
        const QJsonValue v = p.value(key);
        return v.isString() && !v.toString().trimmed().isEmpty() ? QVariant(v.toString().trimmed())
                                                                 : QVariant();
    };
    m_db.prepare(
            "INSERT INTO students (school_id, first_name, last_name, class_id, statut_eleve, date_naissance, "
            "telephone_parent, matricule_desps) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bindAll({caller.schoolId, first, last, classId, optText("statut_eleve"), optText("date_naissance"),
                  optText("telephone_parent"), optText("matricule_desps")})
        .run();
    // Has to be read before the next insert, which would replace the connection's last row id.
    const qint64 id = m_db.lastInsertId();
    // From here on resolveStudent finds the pupil by the terminal's id, including for later rows
    // of the same request.
    m_db.prepare("INSERT INTO student_local_ids (school_id, local_id, student_id) VALUES (?1, ?2, ?3)")
        .bindAll({caller.schoolId, localId, id})
        .run();
    // Money owed is a negative balance. With 25,000 for enrolment and 150,000 for the year the
    // pupil starts at -175,000, and a payment of 50,000 recorded by recordReceipt brings that to
    // -125,000.
    m_db.prepare("INSERT INTO balances (student_id, school_id, balance) VALUES (?1, ?2, ?3)")
        .bindAll({id, caller.schoolId, -dueAtEnrolment})
        .run();
    result.insert("server_eleve_id", id);
    return {};
}

// Records one mark per pupil, date and slot. Pupil, class and slot are all resolved within the
// caller's school before anything is written.
QString ServerCore::applyAttendance(const Caller& caller, const QString& entityId, const QJsonObject& p) {
    const std::optional<qint64> student = resolveStudent(caller.schoolId, entityId);
    if (!student)
        return QStringLiteral("élève inconnu dans cet établissement");
    if (!isIsoDate(p.value("date")))
        return QStringLiteral("date doit être une date AAAA-MM-JJ");
    // The comparison is exact, case included, and a missing status reads as an empty string, which
    // is not in the set.
    static const QSet<QString> statuses = {"present", "absent", "retard", "excuse", "JUSTIFIED"};
    const QString statut = p.value("statut").toString();
    if (!statuses.contains(statut))
        return QStringLiteral("statut de présence inconnu");
    QVariant classId;
    const QJsonValue cv = p.value("classe_id");
    if (!cv.isUndefined() && !cv.isNull() && !(cv.isString() && cv.toString().isEmpty())) {
        const std::optional<qint64> cls = resolveClass(caller.schoolId, cv);
        if (!cls)
            return QStringLiteral("classe inconnue dans cet établissement");
        classId = *cls;
    } else {
        // Without a class in the payload the mark takes the pupil's present class, or none if the
        // pupil has no class.
        Statement st = m_db.prepare("SELECT class_id FROM students WHERE id = ?1");
        st.bind(1, *student);
        if (st.next() && !st.isNull(0))
            classId = st.integer(0);
    }
    // Zero stands for a mark covering the whole day. It is used instead of NULL because SQLite
    // treats NULLs as distinct in a unique key, so the conflict clause below would not catch a
    // second whole-day mark. pull tests for the same zero.
    qint64 creneau = 0;
    const QJsonValue sv = p.value("creneau_id");
    if (!sv.isUndefined() && !sv.isNull()) {
        // A slot made on a terminal is named by its public id (text).
        const std::optional<qint64> n = resolveTimetableRecord(
            TimetableRecord::Slot, caller.schoolId,
            sv.isString() ? sv.toString().trimmed() : idFromJson(sv) ? QString::number(*idFromJson(sv)) : QString());
        if (!n)
            return QStringLiteral("créneau inconnu dans cet établissement");
        creneau = *n;
    }
    // A second mark for the same pupil, date and slot replaces the status and class of the first
    // and raises its revision_id, so a correction does not add a row.
    m_db.prepare("INSERT INTO attendances (school_id, student_id, class_id, creneau_id, date, statut) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (student_id, date, creneau_id) DO UPDATE SET "
                 "class_id = excluded.class_id, statut = excluded.statut, revision_id = revision_id + 1")
        .bindAll({caller.schoolId, *student, classId, creneau, p.value("date").toString(), statut})
        .run();
    return {};
}

// Takes a receipt the terminal has already issued from its book. The number must lie in a book
// assigned to this device, and the signature sent must match that book's before recordReceipt
// writes anything.
QString ServerCore::applyPayment(const Caller& caller, const QString& entityId, const QJsonObject& p,
                                 const QString& cmid) {
    const std::optional<qint64> student = resolveStudent(caller.schoolId, entityId);
    if (!student)
        return QStringLiteral("élève inconnu dans cet établissement");
    if (!isWholePositive(p.value("receipt_number")))
        return QStringLiteral("receipt_number doit être un entier positif");
    if (!isWholePositive(p.value("amount")))
        return QStringLiteral("amount doit être un montant entier positif en FCFA");
    static const QSet<QString> methods = {"ESPECES", "MOBILE_MONEY", "CHEQUE"};
    const QString method = p.value("method").toString();
    if (!methods.contains(method))
        return QStringLiteral("moyen de paiement inconnu");
    // The casts are exact because isWholePositive has already limited both values to whole numbers
    // under 9e15.
    const qint64 number = qint64(p.value("receipt_number").toDouble());
    const qint64 amount = qint64(p.value("amount").toDouble());
    const QByteArray signature = p.value("signature").toString().toLatin1();

    const std::optional<QString> book = bookSignatureOf(caller, number);
    if (!book)
        return QStringLiteral("le reçu n°%1 n'appartient à aucun carnet attribué à ce terminal").arg(number);
    const QByteArray expected = book->toLatin1();
    // The sizes are compared first because sodium_memcmp reads the same number of bytes from both
    // buffers. It is used instead of a plain comparison because its running time does not depend
    // on where the bytes differ.
    if (signature.size() != expected.size() ||
        sodium_memcmp(signature.constData(), expected.constData(), size_t(expected.size())) != 0)
        return QStringLiteral("la signature du carnet du reçu n°%1 ne correspond pas").arg(number);
    // A creation time that is missing or not text falls back to the server's clock.
    return recordReceipt(caller, *student,
                         {number, amount, method, QString::fromLatin1(signature),
                          p.value("created_at").toString(nowIso())},
                         cmid);
}

// Finds the book holding this number, both ends included: in a book from 1001 to 1050, 1050 is
// found and 1051 is not. The book must belong to the caller's device and school. The signature is
// computed from the device and the two ends of the range, so every receipt of a book shares it.
std::optional<QString> ServerCore::bookSignatureOf(const Caller& caller, qint64 number) {
    Statement range =
        m_db.prepare("SELECT start_number, end_number FROM receipt_ranges "
                     "WHERE device_id = ?1 AND school_id = ?2 AND start_number <= ?3 AND end_number >= ?3");
    range.bindAll({caller.deviceId, caller.schoolId, number});
    if (!range.next())
        return std::nullopt;
    return receiptSignature(caller.deviceId, range.integer(0), range.integer(1));
}

// The shared end of both payment paths: stores the receipt, credits the balance, then spreads the
// amount over the open instalments. It makes several writes and opens no transaction, so the
// caller must hold one.
QString ServerCore::recordReceipt(const Caller& caller, qint64 student, const Receipt& receipt,
                                  const QString& cmid) {
    // The number must be unused in the whole payments table, not just in this school. A resend
    // under the same mutation id does not get this far, as push answers it from the stored result;
    // the same receipt under a new id is refused here.
    if (m_db.scalar("SELECT COUNT(*) FROM payments WHERE receipt_number = ?1", {receipt.number}) > 0)
        return QStringLiteral("le reçu n°%1 a déjà été utilisé").arg(receipt.number);

    m_db.prepare("INSERT INTO payments (school_id, student_id, device_id, receipt_number, amount, method, "
                 "signature, "
                 "created_at, client_mutation_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bindAll({caller.schoolId, student, caller.deviceId, receipt.number, receipt.amount, receipt.method,
                  receipt.signature, receipt.createdAt, cmid})
        .run();
    // A pupil without a balance row starts from the amount paid; otherwise the amount is added to
    // the existing balance.
    m_db.prepare("INSERT INTO balances (student_id, school_id, balance) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (student_id) DO UPDATE SET balance = balance + excluded.balance")
        .bindAll({student, caller.schoolId, receipt.amount})
        .run();
    // The payment settles the oldest open instalments first.
    qint64 left = receipt.amount;
    // With 60,000 paid and instalments open for 50,000 and 40,000, the first takes 50,000 and the
    // second 10,000, which leaves 30,000 open. Money beyond the last open instalment stays in the
    // balance alone.
    Statement open =
        m_db.prepare("SELECT id, amount - paid_amount, due_date FROM deadlines WHERE student_id = ?1 "
                     "AND paid_amount < amount ORDER BY due_date, id");
    open.bind(1, student);
    // The shares are collected first and written after the loop, because the updates change
    // paid_amount, the very column the running query filters on.
    QList<std::pair<qint64, qint64>> settle;
    while (left > 0 && open.next()) {
        const qint64 part = qMin(left, open.integer(1));
        settle.append({open.integer(0), part});
        left -= part;
    }
    // SQLite evaluates every SET expression on the old row, so paid_amount + ?2 inside the CASE is
    // the new total and not the share added twice. An instalment only partly paid keeps its
    // status.
    for (const auto& [id, part] : settle) {
        m_db.prepare(
                "UPDATE deadlines SET paid_amount = paid_amount + ?2, revision_id = revision_id + 1, "
                "status = CASE WHEN paid_amount + ?2 >= amount THEN 'soldee' ELSE status END WHERE id = ?1")
            .bindAll({id, part})
            .run();
    }
    return {};
}

// ---- pull ----

namespace {

// Writes the pull answer straight as JSON text: a school of 2,000 students
// has tens of thousands of rows, and building them as Qt JSON objects first
// costs more than reading them from SQLite.
class PullWriter {
public:
    // Holds references to the database and the buffer, so both must outlive the writer. The school
    // is kept once and bound to ?1 of each section's query.
    PullWriter(Database& db, qint64 school, QByteArray& out)
        : m_db(db)
        , m_school(school)
        , m_out(out) {}

    // `names` gives the key of each selected column (nullptr: column read by
    // `extra` only); `extra` appends further ",\"key\":value" pairs.
    template <typename Extra>
    void section(const char* name, const char* sql, std::initializer_list<const char*> names, Extra&& extra) {
        // Writes one key and an array with an object per row. Names are matched to selected
        // columns by position alone, so the two lists must change together. With no rows the
        // result is an empty array, not a missing key.
        key(name);
        m_out += '[';
        Statement st = m_db.prepare(sql);
        st.bind(1, m_school);
        bool firstRow = true;
        while (st.next()) {
            if (!firstRow)
                m_out += ',';
            firstRow = false;
            m_out += '{';
            int col = 0;
            // Kept apart from col because a skipped column writes nothing: if the first name is
            // nullptr, the next field must still come without a comma.
            bool firstField = true;
            for (const char* n : names) {
                if (n) {
                    if (!firstField)
                        m_out += ',';
                    firstField = false;
                    appendJsonString(m_out, n, qsizetype(strlen(n)));
                    m_out += ':';
                    st.appendJson(col, m_out);
                }
                // Advances for skipped columns too, or the names after a nullptr would be paired
                // with the wrong values.
                ++col;
            }
            // The pairs added here begin with a comma, so a section that uses extra needs at least
            // one named column before them.
            extra(m_out, st);
            m_out += '}';
        }
        m_out += ']';
    }
    void section(const char* name, const char* sql, std::initializer_list<const char*> names) {
        section(name, sql, names, [](QByteArray&, Statement&) {});
    }

    // Puts the comma between the members of the data object. Every member has to start through
    // this method, since m_first is the only record of whether one has been written already.
    void key(const char* name) {
        if (!m_first)
            m_out += ',';
        m_first = false;
        appendJsonString(m_out, name, qsizetype(strlen(name)));
        m_out += ':';
    }

private:
    Database& m_db;
    qint64 m_school;
    QByteArray& m_out;
    bool m_first = true;
};

// For columns that hold 0 or 1, which appendJson would write as numbers. The key is copied without
// escaping, so it must be a plain literal, and the leading comma requires a field before it.
void appendBool(QByteArray& out, const char* key, bool value) {
    out += ",\"";
    out += key;
    out += value ? "\":true" : "\":false";
}

} // namespace

// Each call sends the school's full data; no starting point is read from the request. The order of
// the appends below is the order of the JSON text, so the code must keep the braces balanced by
// itself.
Response ServerCore::pull(Context& c) {
    const qint64 school = c.caller.schoolId;
    if (isRevoked(c.caller.deviceId)) {
        // The terminal is told of its state in a normal answer holding no school data, where push
        // refuses with a 403. The status is given at the top level and again inside data.
        return Response::json({{"success", true},
                               {"terminal_status", "revoked"},
                               {"message", revokedMessage()},
                               {"server_time", nowIso()},
                               {"data", QJsonObject{{"terminal_status", "revoked"}}}});
    }

    QByteArray out;
    // One mebibyte up front, so the buffer is not reallocated over and over while it grows.
    out.reserve(1 << 20);
    out += "{\"success\":true,\"terminal_status\":\"active\",\"server_time\":\"" + nowIso().toLatin1() +
           "\",\"data\":{";
    // The writer appends to the same buffer as the direct writes below, so both can be mixed as
    // long as they run in order.
    PullWriter w(m_db, school, out);
    w.section(
        "classes",
        "SELECT c.id, c.name, c.school_year, c.frais_inscription, c.scolarite_annuelle, c.revision_id, "
        "c.level_id, l.libelle FROM classes c JOIN levels l ON l.id = c.level_id WHERE c.school_id = ?1 "
        "ORDER BY l.ordre, c.name",
        {"id", "name", "school_year", "frais_inscription", "scolarite_annuelle", "revision_id", "niveau_id",
         "niveau"});
    // The parent's phone number is not among the columns, so a contact change raises revision_id
    // here without the number itself being sent.
    w.section("students",
              "SELECT id, first_name, last_name, class_id, revision_id, statut_eleve, date_naissance, "
              "matricule_desps "
              "FROM students WHERE school_id = ?1 ORDER BY id",
              {"id", "first_name", "last_name", "class_id", "revision_id", "statut_eleve", "date_naissance",
               "matricule_desps"});
    // A whole-day mark has no slot: the key is left out.
    w.section("attendances",
              "SELECT a.id, a.student_id, a.class_id, a.date, a.statut, a.revision_id, a.creneau_id, "
              "coalesce(k.public_id, k.id) FROM attendances a LEFT JOIN creneaux k ON k.id = a.creneau_id "
              "WHERE a.school_id = ?1 ORDER BY a.date, a.student_id, a.creneau_id",
              {"id", "student_id", "class_id", "date", "statut", "revision_id", nullptr, nullptr},
              [](QByteArray& o, Statement& st) {
                  // The slot under the id its terminal gave it, when it was made on one.
                  if (st.integer(6) != 0) {
                      // Reached only when the mark has a slot. Column 7 is the public id if there
                      // is one, otherwise the numeric id, and applyAttendance accepts either form
                      // back.
                      o += ",\"creneau_id\":";
                      st.appendJson(7, o);
                  }
              });
    w.section("employees",
              "SELECT id, first_name, last_name, role, kind, revision_id FROM employees WHERE school_id = ?1 "
              "ORDER BY id",
              {"id", "first_name", "last_name", "role", "kind", "revision_id"});
    w.section("balances", "SELECT student_id, balance FROM balances WHERE school_id = ?1 ORDER BY student_id",
              {"student_id", "balance"});
    // A session without a room stays in the list with a null room id and name, thanks to the LEFT
    // JOIN. Slots and rooms go out under their public id where they have one, matching the ids in
    // the two sections that follow.
    w.section(
        "schedules",
        "SELECT coalesce(s.public_id, s.id), s.class_id, s.matiere_id, s.enseignant_id, "
        "coalesce(k.public_id, k.id), coalesce(r.public_id, r.id), "
        "s.annee_scolaire_id, "
        "e.prenom || ' ' || e.nom, m.nom, r.nom, s.day_of_week, k.heure_debut, k.heure_fin, s.revision_id "
        "FROM schedules s JOIN enseignants e ON e.id = s.enseignant_id JOIN matieres m ON m.id = "
        "s.matiere_id "
        "JOIN creneaux k ON k.id = s.creneau_id LEFT JOIN salles r ON r.id = s.salle_id "
        "WHERE s.school_id = ?1 ORDER BY s.id",
        {"id", "class_id", "matiere_id", "enseignant_id", "creneau_id", "salle_id", "annee_scolaire_id",
         "teacher_name", "subject_name", "room_name", "day_of_week", "start_time", "end_time",
         "revision_id"});
    // Deleted slots are left out here, but the attendance and schedule queries join the table
    // without that filter, so older rows can still name one.
    w.section("schedule_creneaux",
              "SELECT coalesce(public_id, id), libelle, heure_debut, heure_fin, type, ordre, revision_id "
              "FROM creneaux WHERE school_id = ?1 AND deleted = 0 "
              "ORDER BY ordre",
              {"id", "libelle", "heure_debut", "heure_fin", "type", "ordre", "revision_id"});
    // Rooms that are switched off are sent as well, with active set to false, unlike deleted
    // slots, which disappear from the answer.
    w.section("schedule_salles",
              "SELECT coalesce(public_id, id), nom, type, revision_id, active FROM salles WHERE school_id = ?1 "
              "ORDER BY id",
              {"id", "nom", "type", "revision_id", nullptr},
              [](QByteArray& o, Statement& st) { appendBool(o, "active", st.integer(4) != 0); });
    w.section("schedule_matieres",
              "SELECT id, nom, code, revision_id FROM matieres WHERE school_id = ?1 ORDER BY id",
              {"id", "nom", "code", "revision_id"});
    w.section(
        "schedule_enseignants",
        "SELECT id, nom, prenom, revision_id, employee_id FROM enseignants WHERE school_id = ?1 ORDER BY id",
        {"id", "nom", "prenom", "revision_id", "employee_id"});
    w.section("schedule_plages",
              "SELECT p.classe_id, c.name, p.mode, p.revision_id FROM plages p JOIN classes c ON c.id = "
              "p.classe_id "
              "WHERE p.school_id = ?1 ORDER BY p.classe_id",
              {"classe_id", "classe", "mode", "revision_id"});
    {
        Statement st =
            m_db.prepare("SELECT id, libelle FROM school_years WHERE school_id = ?1 AND is_current = 1");
        st.bind(1, school);
        if (st.next()) {
            // This member is a single object and not an array, so it is written by hand, but it
            // still goes through key for its comma. If no school year is marked current, the key
            // is absent.
            w.key("edt_context");
            out += "{\"annee_scolaire_id\":";
            st.appendJson(0, out);
            out += ",\"annee_scolaire\":";
            st.appendJson(1, out);
            out += '}';
        }
    }
    w.section("events",
              "SELECT id, title, type, date_start, date_end, description, lieu, revision_id FROM events "
              "WHERE school_id = ?1 ORDER BY date_start, id",
              {"id", "title", "type", "date_start", "date_end", "description", "lieu", "revision_id"});
    w.section(
        "deadlines",
        "SELECT id, student_id, libelle, amount, paid_amount, due_date, status, revision_id FROM deadlines "
        "WHERE school_id = ?1 ORDER BY id",
        {"id", "student_id", "libelle", "amount", "paid_amount", "due_date", "status", "revision_id"});
    // The column behind the nullptr is still selected, because the lambda reads it by its
    // position, 5, to write a real boolean.
    w.section(
        "supplies",
        "SELECT id, class_id, libelle, quantite_recommandee, revision_id, est_obligatoire FROM supplies "
        "WHERE school_id = ?1 ORDER BY id",
        {"id", "class_id", "libelle", "quantite_recommandee", "revision_id", nullptr},
        [](QByteArray& o, Statement& st) { appendBool(o, "est_obligatoire", st.integer(5) != 0); });
    w.section("preinscription_niveaux",
              "SELECT id, code, libelle, revision_id, ordre FROM levels WHERE school_id = ?1 ORDER BY ordre",
              {"id", "code", "libelle", "revision_id", "ordre"});
    w.section(
        "offline_records",
        "SELECT id, student_id, date_repas, menu, a_mange FROM cantine WHERE school_id = ?1 ORDER BY id",
        {"id", "student_id", nullptr, nullptr, nullptr}, [](QByteArray& o, Statement& st) {
            // Columns 2 to 4 are unnamed so that they can be placed inside a nested payload
            // object, while id and student_id stay on the outer one. appendBool works at this
            // level because menu has just been written before it.
            o += ",\"record_type\":\"cantine_pointage\",\"payload\":{\"date_repas\":";
            st.appendJson(2, o);
            o += ",\"menu\":";
            st.appendJson(3, o);
            appendBool(o, "a_mange", st.integer(4) != 0);
            o += '}';
        });
    w.section("class_seating",
              "SELECT class_id, student_id, row_num, col_num FROM seating WHERE school_id = ?1 "
              "ORDER BY class_id, row_num, col_num",
              {"class_id", "student_id", "row_num", "col_num"});
    // Closes data and then the outer object, both opened by the first append.
    out += "}}";

    Response r;
    r.contentType = "application/json";
    // Moving hands over the large buffer without copying it. The writer still refers to out, so no
    // section may be written after this point.
    r.body = std::move(out);
    return r;
}

} // namespace devserver
