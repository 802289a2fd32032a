#include "ui/sync/OutboxPush.h"

#include "host/api/HostError.h"
#include "ui/runtime/JsonText.h"
#include "ui/store/DbService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <array>
#include <iterator>

using namespace Qt::StringLiterals;

namespace brevaro::sync {

namespace {

// Tables with a unique key that includes student_id: a row already there
// under the server id gives way to the one being moved.
const QSet<QString>& replacingTables() {
    static const QSet<QString> tables{QStringLiteral("attendances"), QStringLiteral("student_balances")};
    return tables;
}

QStringList existingStudentChildTables(const store::DbService& db) {
    QJsonArray names;
    for (const QString& t : studentChildTables())
        names.append(t);
    QStringList found;
    const host::RowSet rows =
        db.read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                               "(SELECT value FROM json_each($1))"),
                QJsonArray{QString::fromUtf8(runtime::toJsonText(names))});
    const int name = rows.column("name"_L1);
    for (const auto row : rows)
        found.append(row.text(name));
    return found;
}

} // namespace

const QStringList& studentChildTables() {
    static const QStringList tables{
        QStringLiteral("attendances"),
        QStringLiteral("grades"),
        QStringLiteral("offline_payments"),
        QStringLiteral("student_balances"),
        QStringLiteral("payment_deadlines"),
        QStringLiteral("offline_signalements"),
        QStringLiteral("offline_exam_results"),
        QStringLiteral("offline_absence_justifications"),
        QStringLiteral("offline_payment_promises"),
        QStringLiteral("offline_wave_deposits"),
        QStringLiteral("offline_demandes_raf"),
        QStringLiteral("offline_supply_distributions"),
        QStringLiteral("offline_sorties_anticipees"),
        QStringLiteral("offline_class_seating"),
        QStringLiteral("offline_billets_reprise"),
        QStringLiteral("offline_infirmerie_visites"),
        QStringLiteral("offline_cantine_pointages"),
        QStringLiteral("offline_transport_pointages"),
        QStringLiteral("offline_book_loans"),
        QStringLiteral("offline_internat_pointages"),
        QStringLiteral("offline_regularisations_trop_percu"),
    };
    return tables;
}

namespace {
// A record whose outbox change names it by its own id, marked by is_synced.
DeliveredMark byEntityId(const QString& entityType, const QString& table) {
    return {entityType,
            table,
            QStringLiteral("is_synced = 1"),
            {QStringLiteral("id")},
            {QStringLiteral("m.entity_id")}};
}
} // namespace

const QList<DeliveredMark>& deliveredMarks() {
    static const QList<DeliveredMark> marks{
        {QStringLiteral("attendance"),
         QStringLiteral("attendances"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("student_id"), QStringLiteral("date"), QStringLiteral("creneau_id")},
         {QStringLiteral("m.entity_id"), QStringLiteral("json_extract(m.payload, '$.date')"),
          // A slot mark's creneau_id is a number or text; the row keeps it as text.
          QStringLiteral("coalesce(nullif(CAST(json_extract(m.payload, '$.creneau_id') AS TEXT), ''), "
                         "'journee')")}},
        {QStringLiteral("payment"),
         QStringLiteral("offline_payments"),
         QStringLiteral("status = 'SYNCED'"),
         {QStringLiteral("receipt_number")},
         {QStringLiteral("json_extract(m.payload, '$.receipt_number')")}},
        // A receipt taken on the student records screen, whose number goes out as text.
        {QStringLiteral("finance"),
         QStringLiteral("offline_payments"),
         QStringLiteral("status = 'SYNCED'"),
         {QStringLiteral("receipt_number")},
         {QStringLiteral("CAST(json_extract(m.payload, '$.receipt_number') AS INTEGER)")}},
        // The organisation and pupil-service records: one row per change, by its id.
        byEntityId(QStringLiteral("school_event"), QStringLiteral("school_events")),
        byEntityId(QStringLiteral("annonce"), QStringLiteral("offline_annonces")),
        byEntityId(QStringLiteral("delegation"), QStringLiteral("offline_delegations")),
        byEntityId(QStringLiteral("cantine_pointage"), QStringLiteral("offline_cantine_pointages")),
        byEntityId(QStringLiteral("transport_pointage"), QStringLiteral("offline_transport_pointages")),
        byEntityId(QStringLiteral("book_loan"), QStringLiteral("offline_book_loans")),
        byEntityId(QStringLiteral("supply_distribution"), QStringLiteral("offline_supply_distributions")),
        // A clock event's change names the employee: the event is the row of
        // that employee with the change's day, time and type.
        {QStringLiteral("employee_attendance"),
         QStringLiteral("employee_attendances"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("employee_id"), QStringLiteral("date"), QStringLiteral("time"),
          QStringLiteral("type")},
         {QStringLiteral("m.entity_id"), QStringLiteral("json_extract(m.payload, '$.date')"),
          QStringLiteral("json_extract(m.payload, '$.time')"),
          QStringLiteral("json_extract(m.payload, '$.type')")}},
        // The staff and school-life records, by their id.
        byEntityId(QStringLiteral("conge"), QStringLiteral("offline_conges")),
        byEntityId(QStringLiteral("suppleance"), QStringLiteral("offline_suppleances")),
        byEntityId(QStringLiteral("signalement"), QStringLiteral("offline_signalements")),
        byEntityId(QStringLiteral("attendance_justification"),
                   QStringLiteral("offline_absence_justifications")),
        byEntityId(QStringLiteral("sortie_anticipee"), QStringLiteral("offline_sorties_anticipees")),
        byEntityId(QStringLiteral("billet_reprise"), QStringLiteral("offline_billets_reprise")),
        byEntityId(QStringLiteral("infirmerie_visite"), QStringLiteral("offline_infirmerie_visites")),
        byEntityId(QStringLiteral("internat_pointage"), QStringLiteral("offline_internat_pointages")),
        // A grade row is the student's mark of one subject on one day.
        {QStringLiteral("grade"),
         QStringLiteral("grades"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("student_id"), QStringLiteral("subject"), QStringLiteral("date")},
         {QStringLiteral("m.entity_id"), QStringLiteral("json_extract(m.payload, '$.subject')"),
          QStringLiteral("json_extract(m.payload, '$.date')")}},
        {QStringLiteral("cahier_texte"),
         QStringLiteral("offline_cahier_texte"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("id")},
         {QStringLiteral("m.entity_id")}},
        {QStringLiteral("exam_result"),
         QStringLiteral("offline_exam_results"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("id")},
         {QStringLiteral("m.entity_id")}},
        {QStringLiteral("conseil_classe"),
         QStringLiteral("offline_conseils_classe"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("id")},
         {QStringLiteral("m.entity_id")}},
        // A seating save replaces the whole plan of the class it names.
        {QStringLiteral("class_seating"),
         QStringLiteral("offline_class_seating"),
         QStringLiteral("is_synced = 1"),
         {QStringLiteral("class_id")},
         {QStringLiteral("m.entity_id")}},
        // The cash office's records, each keyed by its own id.
        byEntityId(QStringLiteral("cash_movement"), QStringLiteral("offline_cash_movements")),
        byEntityId(QStringLiteral("cash_closure"), QStringLiteral("offline_cash_closures")),
        byEntityId(QStringLiteral("payment_promise"), QStringLiteral("offline_payment_promises")),
        byEntityId(QStringLiteral("regularisation_trop_percu"),
                       QStringLiteral("offline_regularisations_trop_percu")),
        byEntityId(QStringLiteral("wave_deposit"), QStringLiteral("offline_wave_deposits")),
        byEntityId(QStringLiteral("demande_raf"), QStringLiteral("offline_demandes_raf")),
    };
    return marks;
}

namespace {

// The statement of one entity type, written once from the constants above:
// the local rows whose key one of the changes sent names are marked, unless
// another change of the same row is still PENDING. Both subqueries name
// their outbox row `m`, the alias the key sources use.
QString deliveredMarkSql(const DeliveredMark& mark) {
    QStringList stillPending;
    for (qsizetype i = 0; i < mark.keyColumns.size(); ++i)
        stillPending << QStringLiteral("%1 = %2.%3").arg(mark.keySources[i], mark.table, mark.keyColumns[i]);
    return QStringLiteral(
               "UPDATE %1 SET %2 WHERE (%3) IN (SELECT %4 FROM json_each($1) sent CROSS JOIN "
               "offline_mutations m ON m.client_mutation_id = sent.value) AND NOT EXISTS (SELECT 1 "
               "FROM offline_mutations m WHERE m.status = 'PENDING' AND m.entity_type = $2 AND %5)")
        .arg(mark.table, mark.deliveredSet, mark.keyColumns.join(QStringLiteral(", ")),
             mark.keySources.join(QStringLiteral(", ")), stillPending.join(QStringLiteral(" AND ")));
}

} // namespace

QList<host::SqlStatement> deliveredMarkStatements(const QHash<QString, QJsonArray>& sentByType) {
    static const QHash<QString, QString> statements = [] {
        QHash<QString, QString> out;
        for (const DeliveredMark& mark : deliveredMarks())
            out.insert(mark.entityType, deliveredMarkSql(mark));
        return out;
    }();
    QList<host::SqlStatement> out;
    for (const DeliveredMark& mark : deliveredMarks()) {
        const auto sent = sentByType.constFind(mark.entityType);
        if (sent != sentByType.constEnd())
            out.append({statements.value(mark.entityType),
                        QJsonArray{QString::fromUtf8(runtime::toJsonText(*sent)), mark.entityType}});
    }
    return out;
}

QList<host::SqlStatement> reconcileStatements(const QString& localId, const QString& serverId,
                                              const QStringList& existingTables) {
    if (localId == serverId)
        return {{QStringLiteral("UPDATE students SET is_local_only = 0 WHERE id = $1"), QJsonArray{localId}}};

    QList<host::SqlStatement> out;
    // The server-id row must exist before the dependents move to it.
    out.append(
        {QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id, revision_id, "
                        "is_local_only) SELECT $2, first_name, last_name, class_id, revision_id, 0 FROM "
                        "students WHERE id = $1 ON CONFLICT(id) DO UPDATE SET first_name = "
                        "excluded.first_name, last_name = excluded.last_name, class_id = excluded.class_id, "
                        "revision_id = excluded.revision_id, is_local_only = 0"),
         QJsonArray{localId, serverId}});
    const QJsonArray ids{localId, serverId};
    for (const QString& table : studentChildTables()) {
        if (!existingTables.contains(table))
            continue;
        // Table names come from the fixed list above, never from outside input.
        if (table == QLatin1String("offline_class_seating")) {
            // A seating row's id is made of the class and the student.
            out.append({QStringLiteral("UPDATE OR REPLACE offline_class_seating SET student_id = $2, id = "
                                       "class_id || '-' || $2 WHERE student_id = $1"),
                        ids});
        } else if (replacingTables().contains(table)) {
            out.append(
                {QStringLiteral("UPDATE OR REPLACE %1 SET student_id = $2 WHERE student_id = $1").arg(table),
                 ids});
        } else {
            out.append(
                {QStringLiteral("UPDATE %1 SET student_id = $2 WHERE student_id = $1").arg(table), ids});
        }
    }
    out.append({QStringLiteral("DELETE FROM students WHERE id = $1"), QJsonArray{localId}});
    out.append({QStringLiteral("UPDATE students SET is_local_only = 0 WHERE id = $1"), QJsonArray{serverId}});
    return out;
}

PreparedPush preparePush(const store::DbService& db) {
    static const char* const columns[] = {
        "id", "client_mutation_id", "entity_type", "entity_id", "action", "payload", "created_at", "status"};
    PreparedPush prepared;
    try {
        const host::RowSet rows = db.read(QStringLiteral(
            "SELECT id, client_mutation_id, entity_type, entity_id, action, payload, created_at, "
            "status FROM offline_mutations WHERE status = 'PENDING' ORDER BY created_at ASC, id ASC"));
        if (rows.isEmpty())
            return prepared;
        std::array<int, std::size(columns)> places{};
        for (std::size_t c = 0; c < std::size(columns); ++c)
            places[c] = rows.column(QLatin1StringView(columns[c]));
        const int clientMutationId = rows.column("client_mutation_id"_L1);
        const int entityType = rows.column("entity_type"_L1);
        const int entityId = rows.column("entity_id"_L1);
        // The body is written straight from the rows, in column order, each
        // value by its stored class: the largest pushes are thousands of rows
        // and this keeps them cheap.
        QByteArray& body = prepared.body;
        body.reserve(rows.size() * 256);
        body += '[';
        prepared.rows.reserve(rows.size());
        for (const auto row : rows) {
            body += row.index() == 0 ? "{" : ",{";
            for (std::size_t c = 0; c < std::size(columns); ++c) {
                if (c > 0)
                    body += ',';
                body += '"';
                body += columns[c];
                body += "\":";
                runtime::appendJsonValue(body, host::RowSet::jsonValue(row.value(places[c])));
            }
            body += '}';
            prepared.rows.append({row.text(clientMutationId), row.text(entityType), row.text(entityId)});
        }
        body += ']';
    } catch (const host::HostError& e) {
        prepared.error = e.message();
        prepared.body.clear();
        prepared.rows.clear();
    }
    return prepared;
}

std::optional<QString> completePush(const store::DbService& db, const QList<SentRow>& rows,
                                    const QJsonObject& results) {
    try {
        QList<host::SqlStatement> statements;
        // Run last: the delivered marks find their rows by the ids the
        // changes were queued under, a student's local id among them.
        QList<host::SqlStatement> reconciliations;
        QStringList tables;
        bool tablesRead = false;
        QJsonArray sentIds;
        QHash<QString, QJsonArray> sentByType;
        for (const SentRow& row : rows) {
            sentIds.append(row.clientMutationId);
            sentByType[row.entityType].append(row.clientMutationId);
            if (row.entityType != QLatin1String("student") || row.entityId.isEmpty())
                continue;
            const QJsonValue result = results.value(row.clientMutationId);
            const auto serverId = runtime::idText(result.toObject().value(QLatin1String("server_eleve_id")));
            if (!serverId || serverId->isEmpty())
                continue;
            if (!tablesRead) {
                tables = existingStudentChildTables(db);
                tablesRead = true;
            }
            reconciliations.append(reconcileStatements(row.entityId, *serverId, tables));
        }
        statements.append(
            {QStringLiteral("UPDATE offline_mutations SET status = 'SYNCED' WHERE client_mutation_id "
                            "IN (SELECT value FROM json_each($1))"),
             QJsonArray{QString::fromUtf8(runtime::toJsonText(sentIds))}});
        // A family's passwords are kept only until the server has the file.
        statements.append(
            {QStringLiteral("UPDATE offline_mutations SET payload = json_remove(payload, '$.password', "
                            "'$.password_confirmation') WHERE entity_type = 'preinscription' AND "
                            "client_mutation_id IN (SELECT value FROM json_each($1))"),
             QJsonArray{QString::fromUtf8(runtime::toJsonText(sentIds))}});
        statements.append(deliveredMarkStatements(sentByType));
        statements.append(reconciliations);
        db.executeBatch(statements);
    } catch (const host::HostError& e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace brevaro::sync
