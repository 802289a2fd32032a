/*
 * Runs the sync engine against a scripted HTTP server and a local database, and checks what each
 * answer does to the outbox and the records. A change goes through queueMutation() or
 * queueMutationWith() into offline_mutations as PENDING; triggerSync() pushes the pending rows,
 * marks them SYNCED once the push is acknowledged, then pulls. The fixture's pushReply and
 * pullReply are read at each request, so a reply is set before the run that should meet it. The
 * network starts offline because a change queued online starts a run by itself. Receipt book
 * allocation and storage come last.
 */
#include "tests/sync/ScriptedServer.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/JsonText.h"
#include "ui/runtime/testing/LogCapture.h"
#include "ui/sync/OutboxPush.h"
#include "ui/sync/ReceiptBook.h"
#include "ui/sync/SyncEngine.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace brevaro;
using namespace brevaro::sync;
using runtime::LogTag;
using runtime::testing::LogCapture;
using sync::testing::ScriptedServer;
using Reply = ScriptedServer::Reply;

namespace {

const QByteArray kPush = "/api/v1/desktop/sync/push";
const QByteArray kPull = "/api/v1/desktop/sync/pull";

// Each test gets its own server, database and signed-in rig, so no outbox row carries over from
// one test to the next. Members are destroyed in reverse order: the rig, which was given the
// address of local.db, goes before the store.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        rig = std::make_unique<sync::testing::EngineRig>(server.url(), &local.db);
        rig->signIn();
        // Queued rows must not start runs on their own in these tests.
        rig->network.setOnline(false);
        server.setHandler([this](const ScriptedServer::Request& r) { return route(r); });
    }

    // Looks the reply up when the request arrives, not when the handler is installed, so assigning
    // pushReply or pullReply changes the next answer. Other paths get a 404, so a request to an
    // unexpected endpoint meets an error and not an empty success.
    Reply route(const ScriptedServer::Request& r) {
        if (r.path == kPush)
            return pushReply;
        if (r.path == kPull)
            return pullReply;
        return Reply::json(404, R"({"message":"inconnu"})");
    }

    // Goes online, starts a run and waits for its result. The network stays online afterwards, so
    // a test that then queues a change without wanting a run of its own has to call
    // setOnline(false) first.
    SyncResult runOnce() {
        rig->network.setOnline(true);
        return sync::testing::awaitTask(rig->engine->triggerSync());
    }

    // A localOnly of 1 stands for a student created on this device that the server has not
    // numbered yet. The class is left NULL so that no class has to exist first.
    void addStudent(const QString& id, int localOnly = 0) {
        local.exec(QStringLiteral("INSERT INTO students (id, first_name, last_name, class_id, revision_id, "
                                  "is_local_only) VALUES ($1, 'Awa', 'Diallo', NULL, 0, $2)"),
                   {id, localOnly});
    }

    // Lists the status of every outbox row by id, which is the order of queuing and not the
    // created_at order the push follows. Position 0 is the change queued first.
    QStringList statuses() const {
        QStringList out;
        for (const auto& row : local.rows(QStringLiteral("SELECT status FROM offline_mutations ORDER BY id")))
            out << row.value(QLatin1String("status")).toString();
        return out;
    }

    ScriptedServer server;
    sync::testing::LocalStore local;
    std::unique_ptr<sync::testing::EngineRig> rig;
    // An acknowledgement that names no mutation still counts: with this default reply the pushed
    // rows become SYNCED. The student tests add entries to mutation_results to hand back a server
    // id.
    Reply pushReply = Reply::json(200, R"({"success":true,"mutation_results":{}})");
    Reply pullReply = Reply::json(200, R"({"success":true,"data":{}})");
};

TEST_F(EngineTest, PushSendsEveryPendingRowInQueuingOrderAndMarksThemSynced) {
    LogCapture logs;
    // Three changes within the same second: the local sequence decides.
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g-1"),
                               QJsonObject{{QStringLiteral("score"), 12}});
    rig->engine->queueMutation(QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"), std::nullopt,
                               QJsonArray{1, QStringLiteral("x")});
    rig->engine->queueMutation(QStringLiteral("conge"), QStringLiteral("CREATE_CONGE"), QStringLiteral("c-1"),
                               QStringLiteral("texte"));
    EXPECT_TRUE(logs.contains(
        LogTag::Outbox, QStringLiteral("Mise en file d'attente de la mutation : UPDATE_GRADE sur grade")));
    EXPECT_EQ(server.requests().size(), 0); // offline: queuing starts nothing

    const SyncResult result = runOnce();
    EXPECT_EQ(result.statusText(), QStringLiteral("synced"));
    ASSERT_EQ(server.countFor(kPush), 1);
    ASSERT_EQ(server.countFor(kPull), 1);
    EXPECT_EQ(server.requests()[0].path, kPush); // push before pull

    const QJsonArray sent = QJsonDocument::fromJson(server.requests()[0].body).array();
    ASSERT_EQ(sent.size(), 3);
    QStringList actions;
    for (const QJsonValue& v : sent) {
        const QJsonObject row = v.toObject();
        actions << row.value(QLatin1String("action")).toString();
        // QJsonObject::keys() returns the names sorted, so this list is alphabetical and says
        // nothing of the order on the wire. The comparison is exact: one more column in the pushed
        // row breaks it.
        EXPECT_EQ(row.keys(), (QStringList{"action", "client_mutation_id", "created_at", "entity_id",
                                           "entity_type", "id", "payload", "status"}));
        // The payload travels as a string holding JSON text, not as a nested value. That is why
        // the plain text of the third change arrives below with JSON quotes around it.
        EXPECT_TRUE(row.value(QLatin1String("payload")).isString());
        EXPECT_TRUE(row.value(QLatin1String("id")).isDouble());
        EXPECT_EQ(row.value(QLatin1String("status")).toString(), QStringLiteral("PENDING"));
        // Nineteen characters is the length of a time such as 2025-09-15 08:30:00, with neither
        // fraction nor zone. Changes queued within one second therefore share a created_at, and
        // something else has to settle their order.
        EXPECT_EQ(row.value(QLatin1String("created_at")).toString().size(), 19);
    }
    EXPECT_EQ(actions, (QStringList{"UPDATE_GRADE", "MARK_ATTENDANCE", "CREATE_CONGE"}));
    EXPECT_EQ(sent[0].toObject().value(QLatin1String("payload")).toString(),
              QStringLiteral(R"({"score":12})"));
    EXPECT_TRUE(sent[1].toObject().value(QLatin1String("entity_id")).isNull());
    EXPECT_EQ(sent[2].toObject().value(QLatin1String("payload")).toString(), QStringLiteral(R"("texte")"));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED", "SYNCED", "SYNCED"}));

    const QStringList sync = logs.texts(LogTag::Sync);
    for (const char* line :
         {"Début du Push (Envoi des modifications locales)...", "3 modification(s) à envoyer à Laravel...",
          "Laravel a accusé réception et validé l'idempotence.", "Push terminé avec succès.",
          "Début du Pull (Récupération des nouveautés Laravel)...", "Pull terminé. Base locale à jour."})
        EXPECT_TRUE(sync.contains(QString::fromUtf8(line))) << line;

    // Nothing pending: no push request, the pull still runs.
    server.clearRequests();
    EXPECT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(server.countFor(kPush), 0);
    EXPECT_EQ(server.countFor(kPull), 1);
    EXPECT_TRUE(logs.texts(LogTag::Sync).contains(QStringLiteral("Aucune modification en attente.")));
}

TEST_F(EngineTest, OrderFollowsCreatedAtBeforeTheSequence) {
    // The later time is inserted first, so an order by insertion alone would send SECOND first.
    // The statements leave status out and both rows are still sent, so the column's default counts
    // as pending.
    local.exec(
        QStringLiteral("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload, "
                       "created_at) VALUES ('b', 'x', 'SECOND', '{}', '2025-01-01 10:00:05')"));
    local.exec(
        QStringLiteral("INSERT INTO offline_mutations (client_mutation_id, entity_type, action, payload, "
                       "created_at) VALUES ('a', 'x', 'FIRST', '{}', '2025-01-01 10:00:01')"));
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    const QJsonArray sent = QJsonDocument::fromJson(server.requests()[0].body).array();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject().value(QLatin1String("action")).toString(), QStringLiteral("FIRST"));
}

TEST_F(EngineTest, StudentCreatedOfflineTakesTheServerIdWithEveryRecordNamingIt) {
    const QString localId = QStringLiteral("0b7f3a52-6f1e-4c55-9a57-0d4c2b7e1a11");
    local.exec(
        QStringLiteral("INSERT INTO classes (id, name, school_year) VALUES ('5', '6e A', '2025-2026')"));
    addStudent(localId, 1);
    local.exec(QStringLiteral("INSERT INTO attendances (id, student_id, date, status) VALUES ('a1', $1, "
                              "'2025-09-15', 'absent'), ('a2', $1, '2025-09-16', 'present')"),
               {localId});
    local.exec(QStringLiteral("INSERT INTO student_balances (student_id, balance) VALUES ($1, -15000)"),
               {localId});
    local.exec(
        QStringLiteral("INSERT INTO offline_signalements (id, student_id, type, description, date) VALUES "
                       "('s1', $1, 'autre', 'retards', '2025-09-15')"),
        {localId});
    // The seating id is built from the class and the student, so a new student id has to change
    // this key as well as student_id: '5-' plus the local id becomes '5-812'.
    local.exec(
        QStringLiteral("INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num) "
                       "VALUES ('5-' || $1, '5', $1, 1, 2)"),
        {localId});
    const QString cmid = rig->engine->queueMutation(QStringLiteral("student"),
                                                    QStringLiteral("CREATE_STUDENT"), localId, QJsonObject{});
    // The results are keyed by client mutation id, so the reply can be written only after
    // queueMutation() has returned it. The server id 812 then replaces the local id in the student
    // row and in the four tables that refer to it.
    pushReply = Reply::json(
        200, QStringLiteral(R"({"mutation_results":{"%1":{"server_eleve_id":812}}})").arg(cmid).toUtf8());

    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    // The row is renamed, not duplicated: the local id finds nothing, and the one row left keeps
    // its first name with is_local_only cleared.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = $1"), {localId}).toInt(),
              0);
    const auto student = local.rows(QStringLiteral("SELECT * FROM students"));
    ASSERT_EQ(student.size(), 1);
    EXPECT_EQ(student[0].value(QLatin1String("id")).toString(), QStringLiteral("812"));
    EXPECT_EQ(student[0].value(QLatin1String("is_local_only")).toInt(), 0);
    EXPECT_EQ(student[0].value(QLatin1String("first_name")).toString(), QStringLiteral("Awa"));
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT COUNT(*) FROM attendances WHERE student_id = '812'")).toInt(), 2);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT balance FROM student_balances WHERE student_id = '812'"))
                  .toDouble(),
              -15000);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT student_id FROM offline_signalements")).toString(),
              QStringLiteral("812"));
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT id FROM offline_class_seating")).toString(),
              QStringLiteral("5-812"));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED"}));

    // The pull then names the same row: a numeric 812 is the text "812".
    pullReply = Reply::json(200, R"({"data":{"students":[{"id":812,"first_name":"Awa","last_name":"Diallo",
        "class_id":5,"revision_id":3}],"balances":[{"student_id":812,"balance":-5000}]}})");
    // If the number 812 did not match the stored text, the pull would add a second student. It
    // updates the row in place instead, sets its class to 5 and moves the balance from -15000 to
    // -5000.
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(local.count(QStringLiteral("students")), 1);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT class_id FROM students")).toString(), QStringLiteral("5"));
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT balance FROM student_balances")).toDouble(), -5000);
}

TEST_F(EngineTest, ServerIdEqualToTheLocalIdOnlyClearsTheFlag) {
    // Here the server confirms the id the row already has. A rename that wrote the new id and then
    // deleted the old one would lose the student, so the count must stay at 1 while the flag goes
    // to 0.
    addStudent(QStringLiteral("77"), 1);
    const QString cmid = rig->engine->queueMutation(
        QStringLiteral("student"), QStringLiteral("CREATE_STUDENT"), QStringLiteral("77"), QJsonObject{});
    pushReply = Reply::json(
        200, QStringLiteral(R"({"mutation_results":{"%1":{"server_eleve_id":"77"}}})").arg(cmid).toUtf8());
    ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT is_local_only FROM students WHERE id = '77'")).toInt(), 0);
    EXPECT_EQ(local.count(QStringLiteral("students")), 1);
}

struct FailureCase {
    const char* name;
    // A Location header may hold {portal}; the test body fills it in, because the portal's address
    // is known only once it listens.
    Reply reply;
    const char* message; // empty: any message
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class PushFailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PushFailureTest, RunFailsWithTheMessageAndTheNextRunDeliversEverything) {
    rig->api->setInactivityTimeout(std::chrono::milliseconds(400));
    // A login portal elsewhere that would happily answer 200 with JSON.
    ScriptedServer portal;
    ASSERT_TRUE(portal.listen());
    portal.setHandler(
        [](const ScriptedServer::Request&) { return Reply::json(200, R"({"mutation_results":{}})"); });
    addStudent(QStringLiteral("s-1"));
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g1"),
                               QJsonObject{});
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g2"),
                               QJsonObject{});
    rig->engine->queueMutation(QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"),
                               QStringLiteral("s-1"),
                               QJsonObject{{QStringLiteral("statut"), QStringLiteral("absent")}});
    rig->engine->queueMutation(
        QStringLiteral("payment"), QStringLiteral("CREATE_PAYMENT"), QStringLiteral("s-1"),
        QJsonObject{{QStringLiteral("receipt_number"), 1001}, {QStringLiteral("amount"), 15000}});
    pushReply = GetParam().reply;
    // The names bind by reference, so replace() edits the fixture's copy of the reply and leaves
    // the shared test parameter as it was.
    for (auto& [name, value] : pushReply.headers) {
        if (name == "Location")
            value.replace("{portal}", portal.url().toUtf8());
    }
    LogCapture logs;
    const SyncResult result = runOnce();
    EXPECT_EQ(result.statusText(), QStringLiteral("failed"));
    // An empty expected message skips the exact comparison, but the check after it still demands
    // some text, so no failure may be silent.
    if (*GetParam().message)
        EXPECT_EQ(result.message.toStdString(), GetParam().message);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(server.countFor(kPull), 0); // a failed push stops the run
    // Following the redirect would reach the portal, whose 200 with mutation_results looks like an
    // acknowledgement and would mark undelivered rows SYNCED. An empty request list proves that
    // the client stopped at the redirect.
    EXPECT_TRUE(portal.requests().isEmpty());
    EXPECT_EQ(statuses(), (QStringList{"PENDING", "PENDING", "PENDING", "PENDING"}));
    // A plain 401 or 403 leaves the session in place, unlike the revocation answers in
    // RevocationFromPushOrPullPurgesTheTerminal.
    EXPECT_TRUE(rig->storage.read(QStringLiteral("oska_auth_token")).has_value());
    EXPECT_TRUE(logs.texts(LogTag::Sync).contains(QStringLiteral("Échec du push : ") + result.message));

    pushReply = Reply::json(200, R"({"mutation_results":{}})");
    server.clearRequests();
    EXPECT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[0].body).array().size(), 4);
    EXPECT_EQ(statuses(), (QStringList{"SYNCED", "SYNCED", "SYNCED", "SYNCED"}));
}

// Expected for a body that is valid JSON but not an object. Both [] and null parse, so without a
// check of the type they could pass for an acknowledgement that carries no results.
const char* const kNotAnObject = "Réponse du serveur invalide : un objet JSON était attendu.";

// A 2xx status is no proof of delivery: the body must also be a JSON object, so an empty body, an
// HTML page and cut-off JSON fail the run just as a 500 does. The function at the end names each
// test after its case; GoogleTest accepts only letters, digits and underscores there, so the names
// have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Failures, PushFailureTest,
    ::testing::Values(
        FailureCase{"ServerError", Reply::json(500, R"({"message":"Erreur interne"})"), "Erreur interne"},
        FailureCase{"BareServerError", Reply::json(500, "oops"), "HTTP Error 500"},
        FailureCase{"Unauthorized", Reply::json(401, R"({"message":"Unauthenticated."})"),
                    "Unauthenticated."},
        FailureCase{"ForbiddenNotRevoked", Reply::json(403, R"({"message":"Accès refusé"})"), "Accès refusé"},
        FailureCase{"Dropped", Reply::drop(), ""}, FailureCase{"NoAnswer", Reply::hang(), ""},
        // What Wi-Fi portals, proxies and broken connections answer with a 2xx.
        FailureCase{"EmptyBody", Reply::json(200, ""), "Réponse du serveur illisible : réponse vide"},
        FailureCase{"PortalPage", Reply::html(200, "<html><body>Connectez-vous au Wi-Fi</body></html>"), ""},
        FailureCase{"CutJson", Reply::json(200, R"({"success":true,"mutation_results":{"a":)"), ""},
        FailureCase{"JsonArray", Reply::json(200, "[]"), kNotAnObject},
        FailureCase{"JsonNull", Reply::json(200, "null"), kNotAnObject},
        FailureCase{"RedirectAwayFromTheServer", Reply::redirect("{portal}/login"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One local record of each entity type whose row carries its own delivered mark.
struct DeliveredCase {
    const char* entityType;
    // Writes the local row with its change; `version` changes the record's content.
    std::function<void(SyncEngine&, int version)> record;
    // Where each version adds a row, the query compares COUNT(*) with the number of marked rows.
    // Two rows with one marked give 2 = 1, which is 0; an empty table makes SUM null, which does
    // not read as delivered either.
    const char* deliveredQuery; // 1 when the row is marked delivered
};

// A record whose change names its own row 'r-1'. The statements, separated
// by "; ", may begin with the parents the row needs; the last takes the
// version's text as $1.
DeliveredCase rowIdCase(const char* entityType, const char* action, const char* upsert, const char* query) {
    return {entityType,
            [entityType, action, upsert](SyncEngine& engine, int version) {
                QList<host::SqlStatement> writes;
                const QStringList parts = QString::fromUtf8(upsert).split(QStringLiteral("; "));
                // Only the last statement gets the argument, because the parents take none. For
                // supply_distribution the split gives three statements, and version 2 binds
                // 'Version 2 du texte' to the third. A semicolon and space inside a quoted SQL
                // value would be split too, so such text must stay out of these statements.
                for (qsizetype i = 0; i < parts.size(); ++i) {
                    const bool last = i + 1 == parts.size();
                    writes.append(
                        {parts[i], last ? QJsonArray{QStringLiteral("Version %1 du texte").arg(version)}
                                        : QJsonArray{}});
                }
                engine.queueMutationWith(writes, QString::fromUtf8(entityType), QString::fromUtf8(action),
                                         QStringLiteral("r-1"),
                                         QJsonObject{{QStringLiteral("version"), version}});
            },
            query};
}

// A cash-office record: its row is keyed by the change's entity id, and each
// version is a new row.
DeliveredCase cashOfficeCase(const char* entityType, const char* action, const char* insert,
                             const char* deliveredQuery) {
    return {entityType,
            [=](SyncEngine& engine, int version) {
                // The id joins type and version, as in cash_movement-2, and serves both as the
                // row's $1 and as the change's entity id. The inserts have no conflict clause, so
                // a version can be recorded only once per test.
                const QString id = QStringLiteral("%1-%2").arg(QLatin1String(entityType)).arg(version);
                engine.queueMutationWith({{QString::fromUtf8(insert), QJsonArray{id}}}, QString::fromUtf8(entityType),
                                         QString::fromUtf8(action), id, QJsonObject{});
            },
            deliveredQuery};
}

// A receipt of the book: its row is the payment whose number the change
// names, as a number or as text; two versions share a number.
DeliveredCase receiptCase(const char* entityType, const char* action, int first, bool numberAsText,
                          const char* deliveredQuery) {
    return {entityType,
            [=](SyncEngine& engine, int version) {
                // Integer division pairs the versions: with first at 1001, version 1 gives 1001,
                // while versions 2 and 3 both give 1002. The in-flight test records 2 and 3, so it
                // has two payments under one number, of which only the earlier is in the push.
                const int number = first + version / 2;
                // The change's entity id is the student 's-1', so it cannot tell one payment from
                // another; the receipt number in the payload has to. With numberAsText it is sent
                // as "2002" and not 2002, and must still find the row that was written with the
                // number.
                engine.queueMutationWith(
                    {{QStringLiteral("INSERT INTO offline_payments (receipt_number, student_id, amount, method, "
                                     "status) VALUES ($1, 's-1', 15000, 'ESPECES', 'PENDING')"),
                      QJsonArray{number}}},
                    QString::fromUtf8(entityType), QString::fromUtf8(action), QStringLiteral("s-1"),
                    QJsonObject{{QStringLiteral("receipt_number"),
                                 numberAsText ? QJsonValue(QString::number(number)) : QJsonValue(number)},
                                {QStringLiteral("amount"), 15000}});
            },
            deliveredQuery};
}

// The cases run in this order on one database per test and share parents such as employee 'e-1'
// and class 'c-1'; INSERT OR IGNORE lets each case create them without failing on a repeat. An
// upsert that meets its own row again sets is_synced back to 0, so a later version counts as
// undelivered. Student 's-1' must exist beforehand; both tests that record the cases add it.
const DeliveredCase kDeliveredCases[] = {
    {"attendance",
     [](SyncEngine& engine, int version) {
         // Odd versions are 'absent' and even ones 'retard', so versions 2 and 3 change the status
         // of one and the same row. The row belongs to the slot 'journee', while the payload names
         // no creneau_id: a missing slot means the whole day.
         const QString status = version % 2 ? QStringLiteral("absent") : QStringLiteral("retard");
         engine.queueMutationWith(
             {{QStringLiteral(
                   "INSERT INTO attendances (id, student_id, creneau_id, date, status, is_synced) VALUES "
                   "('m-1', 's-1', 'journee', '2031-03-02', $1, 0) ON CONFLICT (student_id, date, "
                   "creneau_id) DO UPDATE SET status = excluded.status, is_synced = 0"),
               QJsonArray{status}}},
             QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"), QStringLiteral("s-1"),
             QJsonObject{{QStringLiteral("date"), QStringLiteral("2031-03-02")},
                         {QStringLiteral("statut"), status}});
     },
     "SELECT is_synced = 1 FROM attendances WHERE id = 'm-1'"},
    receiptCase("payment", "CREATE_PAYMENT", 1001, false,
                "SELECT COUNT(*) = SUM(status = 'SYNCED') FROM offline_payments"),
    // The records screen's receipt names its number as text.
    receiptCase("finance", "OFFLINE_PAYMENT", 2001, true,
                "SELECT COUNT(*) = SUM(status = 'SYNCED') FROM offline_payments WHERE receipt_number > 2000"),
    // The organisation and pupil-service records, by their own id.
    rowIdCase("school_event", "CREATE_SCHOOL_EVENT",
              "INSERT INTO school_events (id, title, type, date_start, date_end) VALUES ('r-1', $1, "
              "'examen', '2031-03-02', '2031-03-02') ON CONFLICT (id) DO UPDATE SET is_synced = 0",
              "SELECT is_synced = 1 FROM school_events WHERE id = 'r-1'"),
    rowIdCase(
        "annonce", "CREATE_ANNONCE",
        "INSERT INTO offline_annonces (id, titre, contenu, type, audience, date_publication) VALUES ('r-1', "
        "$1, 'Texte', 'information', 'tous', '2031-03-02') ON CONFLICT (id) DO UPDATE SET is_synced = 0",
        "SELECT is_synced = 1 FROM offline_annonces WHERE id = 'r-1'"),
    rowIdCase("delegation", "CREATE_DELEGATION",
              "INSERT OR IGNORE INTO employees (id, first_name, last_name) VALUES ('e-1', 'Awa', 'Diop'); "
              "INSERT INTO offline_delegations (id, employee_id, type_delegation, date_debut, date_fin, "
              "motif) VALUES ('r-1', 'e-1', 'caisse', '2031-03-02', '2031-06-01', $1) ON CONFLICT (id) DO "
              "UPDATE SET is_synced = 0",
              "SELECT is_synced = 1 FROM offline_delegations WHERE id = 'r-1'"),
    rowIdCase("cantine_pointage", "RECORD_CANTINE_POINTAGE",
              "INSERT INTO offline_cantine_pointages (id, student_id, date_repas, menu) VALUES ('r-1', "
              "'s-1', '2031-03-02', $1) ON CONFLICT (id) DO UPDATE SET is_synced = 0",
              "SELECT is_synced = 1 FROM offline_cantine_pointages WHERE id = 'r-1'"),
    rowIdCase("transport_pointage", "RECORD_TRANSPORT_POINTAGE",
              "INSERT INTO offline_transport_pointages (id, student_id, ligne_bus, arret, type_trajet, "
              "date_trajet) VALUES ('r-1', 's-1', 'Ligne 1', $1, 'matin', '2031-03-02') ON CONFLICT (id) DO "
              "UPDATE SET is_synced = 0",
              "SELECT is_synced = 1 FROM offline_transport_pointages WHERE id = 'r-1'"),
    rowIdCase(
        "book_loan", "RECORD_BOOK_LOAN",
        "INSERT INTO offline_book_loans (id, student_id, titre_livre, date_emprunt, date_retour_prevue) "
        "VALUES ('r-1', 's-1', $1, '2031-03-02', '2031-03-16') ON CONFLICT (id) DO UPDATE SET is_synced = 0",
        "SELECT is_synced = 1 FROM offline_book_loans WHERE id = 'r-1'"),
    rowIdCase("supply_distribution", "DISTRIBUTE_SUPPLIES",
              "INSERT OR IGNORE INTO classes (id, name, school_year) VALUES ('c-1', '6e A', '2030'); INSERT "
              "OR IGNORE INTO school_supplies (id, class_id, libelle) VALUES ('f-1', 'c-1', 'Cahier'); "
              "INSERT INTO offline_supply_distributions (id, student_id, supply_id, date_remise, remarque) "
              "VALUES ('r-1', 's-1', 'f-1', '2031-03-02', $1) ON CONFLICT (id) DO UPDATE SET is_synced = 0",
              "SELECT is_synced = 1 FROM offline_supply_distributions WHERE id = 'r-1'"),
    {"employee_attendance",
     [](SyncEngine& engine, int version) {
         // Each version is a new event of the same employee, day, time and type.
         engine.queueMutationWith(
             {{QStringLiteral(
                   "INSERT OR IGNORE INTO employees (id, first_name, last_name) VALUES ('e-1', 'Awa', "
                   "'Diallo')"),
               {}},
              {QStringLiteral(
                   "INSERT INTO employee_attendances (id, employee_id, date, time, type, is_synced) "
                   "VALUES ('ea-' || $1, 'e-1', '2031-03-02', '07:42', 'IN', 0)"),
               QJsonArray{version}}},
             QStringLiteral("employee_attendance"), QStringLiteral("MARK_EMPLOYEE_ATTENDANCE"),
             QStringLiteral("e-1"),
             QJsonObject{{QStringLiteral("date"), QStringLiteral("2031-03-02")},
                         {QStringLiteral("time"), QStringLiteral("07:42")},
                         {QStringLiteral("type"), QStringLiteral("IN")},
                         {QStringLiteral("employee_kind"), QStringLiteral("personnel")}});
     },
     "SELECT COUNT(*) = SUM(is_synced) FROM employee_attendances"},
    rowIdCase(
        "conge", "CREATE_CONGE",
        "INSERT INTO offline_conges (id, type, date_debut, date_fin, motif) VALUES ('r-1', 'permission', "
        "'2031-03-02', '2031-03-02', $1) ON CONFLICT (id) DO UPDATE SET motif = excluded.motif, is_synced = "
        "0",
        "SELECT is_synced = 1 FROM offline_conges WHERE id = 'r-1'"),
    rowIdCase(
        "suppleance", "CREATE_SUPPLEANCE",
        "INSERT OR IGNORE INTO employees (id, first_name, last_name) VALUES ('e-1', 'Awa', 'Diallo'), "
        "('e-2', 'Moussa', 'Traoré'); INSERT INTO offline_suppleances (id, date, enseignant_absent_id, "
        "enseignant_remplacant_id, motif) VALUES ('r-1', '2031-03-02', 'e-1', 'e-2', $1) ON CONFLICT (id) DO "
        "UPDATE SET motif = excluded.motif, is_synced = 0",
        "SELECT is_synced = 1 FROM offline_suppleances WHERE id = 'r-1'"),
    rowIdCase(
        "signalement", "CREATE_SIGNALEMENT",
        "INSERT INTO offline_signalements (id, student_id, type, description, date) VALUES ('r-1', 's-1', "
        "'autre', $1, '2031-03-02') ON CONFLICT (id) DO UPDATE SET description = excluded.description, "
        "is_synced = 0",
        "SELECT is_synced = 1 FROM offline_signalements WHERE id = 'r-1'"),
    rowIdCase(
        "attendance_justification", "JUSTIFY_ATTENDANCE",
        "INSERT INTO offline_absence_justifications (id, student_id, date, motif) VALUES ('r-1', 's-1', "
        "'2031-03-02', $1) ON CONFLICT (id) DO UPDATE SET motif = excluded.motif, is_synced = 0",
        "SELECT is_synced = 1 FROM offline_absence_justifications WHERE id = 'r-1'"),
    rowIdCase(
        "sortie_anticipee", "RECORD_SORTIE_ANTICIPEE",
        "INSERT INTO offline_sorties_anticipees (id, student_id, personne_retrait_nom, "
        "personne_retrait_lien, "
        "motif, heure_sortie) VALUES ('r-1', 's-1', 'Awa Diallo', 'Tuteur légal', $1, '10:15') ON CONFLICT "
        "(id) DO UPDATE SET motif = excluded.motif, is_synced = 0",
        "SELECT is_synced = 1 FROM offline_sorties_anticipees WHERE id = 'r-1'"),
    rowIdCase(
        "billet_reprise", "CREATE_BILLET_REPRISE",
        "INSERT INTO offline_billets_reprise (id, student_id, date_reprise, motif) VALUES ('r-1', 's-1', "
        "'2031-03-02', $1) ON CONFLICT (id) DO UPDATE SET motif = excluded.motif, is_synced = 0",
        "SELECT is_synced = 1 FROM offline_billets_reprise WHERE id = 'r-1'"),
    rowIdCase(
        "infirmerie_visite", "RECORD_INFIRMERIE_VISITE",
        "INSERT INTO offline_infirmerie_visites (id, student_id, heure_arrivee, symptomes, "
        "soins_administres, "
        "decision) VALUES ('r-1', 's-1', '11:05', $1, 'Repos', 'retour_classe') ON CONFLICT (id) DO UPDATE "
        "SET symptomes = excluded.symptomes, is_synced = 0",
        "SELECT is_synced = 1 FROM offline_infirmerie_visites WHERE id = 'r-1'"),
    rowIdCase(
        "internat_pointage", "RECORD_INTERNAT_POINTAGE",
        "INSERT INTO offline_internat_pointages (id, student_id, numero_chambre, date_nuit, statut) VALUES "
        "('r-1', 's-1', $1, '2031-03-02', 'present') ON CONFLICT (id) DO UPDATE SET numero_chambre = "
        "excluded.numero_chambre, is_synced = 0",
        "SELECT is_synced = 1 FROM offline_internat_pointages WHERE id = 'r-1'"),
    {"grade",
     [](SyncEngine& engine, int version) {
         // The change's entity id is the student 's-1', not the grade 'g-1', so the row cannot be
         // found by that id. The payload also carries the subject, both scores and the date.
         // Versions 2 and 3 write scores 12 and 13 into the same row.
         engine.queueMutationWith(
             {{QStringLiteral("INSERT INTO grades (id, student_id, subject, score, max_score, date, is_synced) "
                              "VALUES ('g-1', 's-1', 'ANGLAIS', $1, 20.0, '2031-03-02', 0) ON CONFLICT (id) DO "
                              "UPDATE SET score = excluded.score, is_synced = 0"),
               QJsonArray{10 + version}}},
             QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("s-1"),
             QJsonObject{{QStringLiteral("subject"), QStringLiteral("ANGLAIS")},
                         {QStringLiteral("score"), 10 + version},
                         {QStringLiteral("max_score"), 20},
                         {QStringLiteral("date"), QStringLiteral("2031-03-02")}});
     },
     "SELECT is_synced = 1 FROM grades WHERE id = 'g-1'"},
    {"cahier_texte",
     [](SyncEngine& engine, int version) {
         // Each version is a lesson of its own, ct-2 and then ct-3. After the in-flight push one
         // row is marked and one is not, and the query's 2 = 1 gives 0.
         const QString id = QStringLiteral("ct-%1").arg(version);
         engine.queueMutationWith(
             {{QStringLiteral("INSERT OR IGNORE INTO classes (id, name, school_year) VALUES ('c-1', '6ème A', '2030-2031')"), {}},
              {QStringLiteral("INSERT INTO offline_cahier_texte (id, class_id, matiere, date_cours, titre_lecon, "
                              "contenu_seance, is_synced) VALUES ($1, 'c-1', 'Anglais (LV1)', '2031-03-02', "
                              "'Leçon', 'Contenu', 0)"),
               QJsonArray{id}}},
             QStringLiteral("cahier_texte"), QStringLiteral("CREATE_CAHIER_TEXTE"), id, QJsonObject{});
     },
     "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_cahier_texte"},
    {"exam_result",
     [](SyncEngine& engine, int version) {
         // Apart from the id the versions are identical: same student, exam, score and date. Only
         // the entity id tells ex-2, already pushed, from ex-3, queued during the push.
         const QString id = QStringLiteral("ex-%1").arg(version);
         engine.queueMutationWith(
             {{QStringLiteral("INSERT INTO offline_exam_results (id, student_id, type_examen, score, mention, date, "
                              "is_synced) VALUES ($1, 's-1', 'bepc', 12, 'assez_bien', '2031-03-02', 0)"),
               QJsonArray{id}}},
             QStringLiteral("exam_result"), QStringLiteral("CREATE_EXAM_RESULT"), id, QJsonObject{});
     },
     "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_exam_results"},
    {"conseil_classe",
     [](SyncEngine& engine, int version) {
         const QString id = QStringLiteral("cc-%1").arg(version);
         engine.queueMutationWith(
             {{QStringLiteral("INSERT OR IGNORE INTO classes (id, name, school_year) VALUES ('c-1', '6ème A', '2030-2031')"), {}},
              {QStringLiteral("INSERT INTO offline_conseils_classe (id, class_id, date_conseil, lieu, ordre_du_jour, "
                              "is_synced) VALUES ($1, 'c-1', '2031-03-02', 'Salle', 'Bilan', 0)"),
               QJsonArray{id}}},
             QStringLiteral("conseil_classe"), QStringLiteral("CREATE_CONSEIL_CLASSE"), id, QJsonObject{});
     },
     "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_conseils_classe"},
    {"class_seating",
     [](SyncEngine& engine, int version) {
         // A seating plan is replaced as a whole: the class's rows are deleted first, then the
         // student is inserted again under the fixed id 'c-1-s-1'. The entity id names the class,
         // not the seat. Version % 5 is the row number, so version 3 moves the student from row 2
         // to row 3, and the query wants exactly one row, marked.
         engine.queueMutationWith(
             {{QStringLiteral("INSERT OR IGNORE INTO classes (id, name, school_year) VALUES ('c-1', '6ème A', '2030-2031')"), {}},
              {QStringLiteral("DELETE FROM offline_class_seating WHERE class_id = 'c-1'"), {}},
              {QStringLiteral("INSERT INTO offline_class_seating (id, class_id, student_id, row_num, col_num, "
                              "is_synced) VALUES ('c-1-s-1', 'c-1', 's-1', $1, 0, 0)"),
               QJsonArray{version % 5}}},
             QStringLiteral("class_seating"), QStringLiteral("SAVE_CLASS_SEATING"), QStringLiteral("c-1"),
             QJsonObject{});
     },
     "SELECT COUNT(*) = 1 AND SUM(is_synced = 1) = 1 FROM offline_class_seating"},
    cashOfficeCase("cash_movement", "CREATE_CASH_MOVEMENT",
                   "INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES ($1, 'retrait', 500, 'Craies')",
                   "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_cash_movements"),
    cashOfficeCase("cash_closure", "CLOSE_CASH_REGISTER",
                   "INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, ecart) VALUES "
                   "($1, '2031-03-02', 0, 0, 0)",
                   "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_cash_closures"),
    cashOfficeCase("payment_promise", "RECORD_PAYMENT_PROMISE",
                   "INSERT INTO offline_payment_promises (id, student_id, date_promesse, montant_promis) VALUES "
                   "($1, 's-1', '2031-03-09', 6000)",
                   "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_payment_promises"),
    cashOfficeCase("regularisation_trop_percu", "RECORD_TROP_PERCU_REGULARISATION",
                   "INSERT INTO offline_regularisations_trop_percu (id, student_id, montant, type_action, motif, "
                   "date_demande) VALUES ($1, 's-1', 500, 'avoir_cantine', 'Report', '2031-03-02')",
                   "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_regularisations_trop_percu"),
    cashOfficeCase("wave_deposit", "RECORD_WAVE_DEPOSIT",
                   "INSERT INTO offline_wave_deposits (id, reference_transaction, montant, date_depot) VALUES "
                   "($1, 'WV-' || $1, 500, '2031-03-02')",
                   "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_wave_deposits"),
    cashOfficeCase("demande_raf", "CREATE_DEMANDE_RAF",
                   "INSERT INTO offline_demandes_raf (id, student_id) VALUES ($1, 's-1')",
                   "SELECT COUNT(*) = SUM(is_synced = 1) FROM offline_demandes_raf"),
};

TEST_F(EngineTest, EveryDeliveredEntityTypeHasACase) {
    QStringList covered;
    for (const DeliveredCase& c : kDeliveredCases)
        covered << QString::fromUtf8(c.entityType);
    QStringList listed;
    for (const DeliveredMark& mark : deliveredMarks())
        listed << mark.entityType;
    // The lists are compared in order, so a new entry in deliveredMarks() needs a case at the same
    // place in kDeliveredCases. A mark without a case would otherwise be missed by the tests that
    // loop over the cases.
    EXPECT_EQ(covered, listed);
}

TEST_F(EngineTest, OnlyAnAcknowledgedPushMarksLocalRowsDelivered) {
    addStudent(QStringLiteral("s-1"));
    rig->api->setInactivityTimeout(std::chrono::milliseconds(400));
    for (const DeliveredCase& c : kDeliveredCases) {
        SCOPED_TRACE(c.entityType);
        const auto delivered = [&] { return local.scalar(QString::fromUtf8(c.deliveredQuery)).toInt() == 1; };
        c.record(*rig->engine, 1);
        // The server refuses the change, breaks down, or gives no answer at all. In none of these
        // has it confirmed anything, so the change stays in the outbox and each further runOnce()
        // sends it again, without a new record() call.
        for (const Reply& refusal : {Reply::json(422, R"({"message":"Modification refusée"})"),
                                     Reply::json(500, R"({"message":"Panne"})"), Reply::hang()}) {
            pushReply = refusal;
            EXPECT_EQ(runOnce().statusText(), QStringLiteral("failed"));
            EXPECT_FALSE(delivered());
        }
        pushReply = Reply::json(200, R"({"mutation_results":{}})");
        ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
        EXPECT_TRUE(delivered());
        // The mark is the row's own: emptying the outbox and pulling keep it.
        local.exec(QStringLiteral("DELETE FROM offline_mutations"));
        // This run has nothing to push and pulls an empty data object, so a mark that depended on
        // the outbox row would be gone by now.
        ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
        EXPECT_TRUE(delivered());
    }
}

TEST_F(EngineTest, DeliveringAMarkMarksOnlyItsOwnSlotsRow) {
    addStudent(QStringLiteral("s-1"));
    const QString uuidSlot = QStringLiteral("123e4567-e89b-42d3-a456-426614174000");
    // The three rows share student and date and differ only in creneau_id, which also serves as
    // their id. A match by student and date alone would mark all three.
    for (const QString& slot : {QStringLiteral("journee"), QStringLiteral("12"), uuidSlot})
        local.exec(QStringLiteral("INSERT INTO attendances (id, student_id, creneau_id, date, status, is_synced) "
                                  "VALUES ($1, 's-1', $1, '2031-03-02', 'absent', 0)"),
                   {slot});
    const auto synced = [&] {
        QStringList marked;
        for (const QJsonObject& row : local.rows(QStringLiteral(
                 "SELECT creneau_id FROM attendances WHERE is_synced = 1 ORDER BY creneau_id")))
            marked << row.value(QStringLiteral("creneau_id")).toString();
        return marked;
    };
    pushReply = Reply::json(200, R"({"mutation_results":{}})");
    // Each mark as its sheet sends it: a server slot as a number, a slot made
    // here as text, the whole day without creneau_id.
    const QList<std::pair<QString, QJsonObject>> marks{
        {QStringLiteral("12"), {{QStringLiteral("creneau_id"), 12}}},
        {uuidSlot, {{QStringLiteral("creneau_id"), uuidSlot}}},
        {QStringLiteral("journee"), {}},
    };
    QStringList expected;
    for (const auto& [slot, extra] : marks) {
        QJsonObject payload{{QStringLiteral("date"), QStringLiteral("2031-03-02")},
                            {QStringLiteral("statut"), QStringLiteral("present")}};
        // For slot 12 the payload gains the number 12, although the row was written with the text
        // "12", so the match has to cross the types. The whole day adds nothing here, and the
        // missing creneau_id has to lead to 'journee'.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            payload.insert(it.key(), it.value());
        rig->engine->queueMutationWith(
            {{QStringLiteral("UPDATE attendances SET status = 'present', is_synced = 0 WHERE creneau_id = $1"),
              QJsonArray{slot}}},
            QStringLiteral("attendance"), QStringLiteral("MARK_ATTENDANCE"), QStringLiteral("s-1"), payload);
        ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
        expected << slot;
        expected.sort();
        EXPECT_EQ(synced(), expected) << slot.toStdString();
    }
}

TEST_F(EngineTest, ARecordChangedWhileItsPushIsInFlightStaysUndelivered) {
    addStudent(QStringLiteral("s-1"));
    for (const DeliveredCase& c : kDeliveredCases) {
        SCOPED_TRACE(c.entityType);
        const auto delivered = [&] { return local.scalar(QString::fromUtf8(c.deliveredQuery)).toInt() == 1; };
        // Versions 2 and 3 are used because receiptCase() gives them one receipt number: 1001 + 2
        // / 2 and 1001 + 3 / 2 are both 1002.
        c.record(*rig->engine, 2);
        pushReply = Reply::json(200, R"({"mutation_results":{}})");
        // The delay holds the push open for 300 ms, so that the second record() lands after the
        // batch was read from the outbox and before the answer is applied.
        pushReply.delayMs = 300;
        rig->network.setOnline(true);
        auto run = rig->engine->triggerSync();
        // Once the server has the request its contents are fixed, so the change queued next cannot
        // be part of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.countFor(kPush) > 0; }, 5000));
        rig->network.setOnline(false); // the new change must not start a run of its own
        c.record(*rig->engine, 3);
        EXPECT_EQ(sync::testing::awaitTask(std::move(run)).statusText(), QStringLiteral("synced"));
        // The answer covers version 2 alone. Marking the record delivered now would hide version
        // 3, which still waits in the outbox; the next run delivers that one and sets the mark.
        EXPECT_FALSE(delivered());
        pushReply.delayMs = 0;
        ASSERT_EQ(runOnce().statusText(), QStringLiteral("synced"));
        EXPECT_TRUE(delivered());
        // The wait above ends at a push count over 0, so a request left in the list would end it
        // at once in the next case.
        server.clearRequests();
    }
}

TEST_F(EngineTest, DrippingAnswerEndsAtItsDeadlineAndTheNextTriggerRunsAgain) {
    // Each byte comes well within the inactivity limit; only the deadline can end it.
    rig->api->setDeadlines(std::chrono::milliseconds(400), std::chrono::milliseconds(700));
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g1"),
                               QJsonObject{});
    // The body is 23 bytes long, so at 100 ms a byte it needs about 2.3 s and is cut off at 400
    // ms.
    pushReply = Reply::drip(R"({"mutation_results":{}})", 100);
    const SyncResult dripped = runOnce();
    EXPECT_EQ(dripped.statusText(), QStringLiteral("failed"));
    // The 400 ms limit is shown as 1 s, so a limit under one second does not read as zero.
    EXPECT_EQ(dripped.message,
              QStringLiteral("Le serveur n'a pas terminé sa réponse dans le délai imparti (1 s)."));
    EXPECT_EQ(statuses(), (QStringList{"PENDING"}));
    EXPECT_FALSE(rig->engine->isRunning());

    // The pull, too, ends at its (longer) deadline.
    pushReply = Reply::json(200, R"({"mutation_results":{}})");
    // Trailing spaces are legal JSON whitespace, so the body would parse if it arrived whole. They
    // stretch it to 200 bytes, which at 20 ms each take about 4 s, well past the 700 ms allowed.
    pullReply = Reply::drip(QByteArray(R"({"data":{}})").leftJustified(200, ' '), 20);
    server.clearRequests();
    EXPECT_EQ(runOnce().statusText(), QStringLiteral("failed"));
    // The change is pushed again because the run that was cut off left it PENDING. This time the
    // push is acknowledged, and the row stays SYNCED although the pull after it fails: a failed
    // pull does not undo the push.
    EXPECT_EQ(server.countFor(kPush), 1);
    EXPECT_EQ(server.countFor(kPull), 1);
    EXPECT_EQ(statuses(), (QStringList{"SYNCED"}));

    pullReply = Reply::json(200, R"({"data":{}})");
    EXPECT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(server.countFor(kPull), 2);
}

TEST_F(EngineTest, DelayedAnswerWithinTheLimitSucceeds) {
    // The answer takes 300 ms against a limit of 2000 ms, so slowness alone does not fail a run.
    // Its body {} has no mutation_results at all and still counts as an acknowledgement.
    rig->api->setInactivityTimeout(std::chrono::milliseconds(2000));
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g1"),
                               QJsonObject{});
    pushReply = Reply::json(200, "{}");
    pushReply.delayMs = 300;
    EXPECT_EQ(runOnce().statusText(), QStringLiteral("synced"));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED"}));
}

TEST_F(EngineTest, RevocationFromPushOrPullPurgesTheTerminal) {
    // A revocation can arrive in three places: a 403 on the push whose message says the terminal
    // was revoked, or a terminal_status in a 200 pull, either at the top level or inside data.
    // Both pulls also carry a student or a class, which must be ignored.
    struct Case {
        const char* name;
        Reply push;
        Reply pull;
    } cases[] = {
        {"push", Reply::json(403, R"({"message":"Ce terminal a été révoqué par l'administrateur."})"),
         Reply::json(401, "{}")},
        {"pull top level", Reply::json(200, "{}"),
         Reply::json(200, R"({"terminal_status":"revoked","data":{"students":[{"id":1,"first_name":"A",
            "last_name":"B","revision_id":1}]}})")},
        {"pull data", Reply::json(200, "{}"),
         Reply::json(200, R"({"data":{"terminal_status":"revoked","classes":[{"id":1,"name":"X",
            "school_year":"Y","revision_id":1}]}})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The purge of the previous case removed the token and the user, so each case signs in
        // again. Without a token triggerSync() would answer "unauthenticated" and send nothing.
        rig->signIn();
        addStudent(QStringLiteral("s-keep"));
        local.exec(
            QStringLiteral("INSERT INTO offline_payments (receipt_number, student_id, amount, method) VALUES "
                           "(1, 's-keep', 5000, 'ESPECES')"));
        local.exec(QStringLiteral("INSERT INTO offline_cash_movements (id, type, amount, motif) VALUES ('m', "
                                  "'depot', 100, 'x')"));
        local.exec(
            QStringLiteral("INSERT INTO offline_cash_closures (id, date_jour, total_systeme, total_declare, "
                           "ecart) VALUES ('c', '2025-09-15', 1, 1, 0)"));
        local.exec(QStringLiteral("INSERT INTO preinscription_drafts (id, payload) VALUES ('active', '{}')"));
        rig->engine->queueMutation(QStringLiteral("payment"), QStringLiteral("CREATE_PAYMENT"),
                                   QStringLiteral("s-keep"), QJsonObject{});
        pushReply = c.push;
        pullReply = c.pull;
        QSignalSpy reload(rig->engine.get(), &SyncEngine::reloadRequested);
        LogCapture logs;
        runOnce();
        EXPECT_EQ(reload.count(), 1);
        EXPECT_TRUE(logs.contains(LogTag::Sync,
                                  QStringLiteral("Terminal révoqué — purge des données sensibles locales.")));
        for (const char* table : {"offline_mutations", "offline_payments", "offline_cash_movements",
                                  "offline_cash_closures", "preinscription_drafts"})
            EXPECT_EQ(local.count(QString::fromUtf8(table)), 0) << table;
        EXPECT_FALSE(rig->storage.read(QStringLiteral("oska_auth_token")).has_value());
        EXPECT_FALSE(rig->storage.read(QStringLiteral("oska_user")).has_value());
        // Reference data stays, and nothing of the revoked answer was applied.
        EXPECT_EQ(local.count(QStringLiteral("students")), 1);
        // The second case's answer holds a student and the third's a class; storing them would
        // give two students above or one class here.
        EXPECT_EQ(local.count(QStringLiteral("classes")), 0);
        // The next case inserts 's-keep' again, so the student that survived the purge has to go
        // first.
        local.exec(QStringLiteral("DELETE FROM students"));
    }
}

TEST_F(EngineTest, GuardsAnswerWithoutAnyRequest) {
    LogCapture logs;
    rig->network.setOnline(false);
    EXPECT_EQ(sync::testing::awaitTask(rig->engine->triggerSync()).statusText(), QStringLiteral("offline"));
    EXPECT_TRUE(
        logs.contains(LogTag::Sync, QStringLiteral("Réseau indisponible. Synchronisation reportée.")));
    rig->network.setOnline(true);
    // The network is back, so the missing token is the only thing left to stop the run.
    rig->storage.remove(QStringLiteral("oska_auth_token"));
    EXPECT_EQ(sync::testing::awaitTask(rig->engine->triggerSync()).statusText(),
              QStringLiteral("unauthenticated"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(EngineTest, TriggersDuringARunShareItsResult) {
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g1"),
                               QJsonObject{});
    rig->network.setOnline(true);
    pushReply = Reply::json(200, "{}");
    // The delay keeps the run open long enough for the other triggers to arrive while it is still
    // going.
    pushReply.delayMs = 300;
    // A failing pull gives the run a message of its own, so equal results show one shared outcome
    // and not separate successes that happen to look alike.
    pullReply = Reply::json(500, R"({"message":"Pull en panne"})");
    auto first = rig->engine->triggerSync();
    EXPECT_TRUE(rig->engine->isRunning());
    auto second = rig->engine->triggerSync();
    // Once the push is on the wire, a change queued starts a trigger too,
    // which joins the run without being part of it.
    QSignalSpy received(&server, &ScriptedServer::requestReceived);
    ASSERT_TRUE(received.wait(5000));
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g2"),
                               QJsonObject{});
    auto third = rig->engine->triggerSync();
    const SyncResult a = sync::testing::awaitTask(std::move(first));
    const SyncResult b = sync::testing::awaitTask(std::move(second));
    const SyncResult c = sync::testing::awaitTask(std::move(third));
    EXPECT_EQ(a.statusText(), QStringLiteral("failed"));
    EXPECT_EQ(a.message, QStringLiteral("Pull en panne"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(server.countFor(kPush), 1);
    EXPECT_EQ(server.countFor(kPull), 1);
    EXPECT_FALSE(rig->engine->isRunning());
    // The change queued during the run waits for the next one.
    EXPECT_EQ(statuses(), (QStringList{"SYNCED", "PENDING"}));
}

TEST_F(EngineTest, QueueingOnlineStartsARunAndAFailedInsertReachesTheCaller) {
    rig->network.setOnline(true);
    QSignalSpy finished(rig->engine.get(), &SyncEngine::runFinished);
    rig->engine->queueMutation(QStringLiteral("grade"), QStringLiteral("UPDATE_GRADE"), QStringLiteral("g1"),
                               QJsonObject{});
    // The engine is already running when queueMutation() returns, before the test has waited for
    // any event: queuing itself starts the run.
    EXPECT_TRUE(rig->engine->isRunning());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(statuses(), (QStringList{"SYNCED"}));

    // The local record and its outbox row land together or not at all.
    addStudent(QStringLiteral("s-1"));
    rig->network.setOnline(false);
    // No student has the id 'missing-student', so the insert fails on the reference and throws.
    // The outbox count of 1 below is the g1 change from the run above; the failed call added no
    // row.
    const host::SqlStatement grade{
        QStringLiteral("INSERT INTO grades (id, student_id, subject, score, date) VALUES "
                       "('gr', $1, 'Maths', 12, '2025-09-15')"),
        {QStringLiteral("missing-student")}};
    EXPECT_THROW(rig->engine->queueMutationWith({grade}, QStringLiteral("grade"),
                                                QStringLiteral("UPDATE_GRADE"), QStringLiteral("gr"),
                                                QJsonObject{}),
                 host::HostError);
    EXPECT_EQ(local.count(QStringLiteral("grades")), 0);
    EXPECT_EQ(local.count(QStringLiteral("offline_mutations")), 1);
}

TEST_F(EngineTest, ReceiptBookAllocation) {
    rig->network.setOnline(false);
    EXPECT_FALSE(sync::testing::awaitTask(rig->engine->allocateReceiptBook()));
    EXPECT_TRUE(server.requests().isEmpty());

    rig->network.setOnline(true);
    server.setHandler([](const ScriptedServer::Request& r) {
        if (r.path == "/api/v1/desktop/finance/receipt-book/allocate")
            return Reply::json(200,
                               R"({"data":{"start_number":1001,"end_number":1050,"signature":"sig-A"}})");
        return Reply::json(404, "{}");
    });
    LogCapture logs;
    EXPECT_TRUE(sync::testing::awaitTask(rig->engine->allocateReceiptBook()));
    EXPECT_EQ(server.requests().last().body, "{}");
    EXPECT_EQ(server.requests().last().method, "POST");
    EXPECT_TRUE(logs.contains(LogTag::Finance, QStringLiteral("Carnet à souches alloué : 1001 à 1050")));
    // Reads one key of sync_metadata, where the allocated book is kept. After an allocation
    // receipt_current equals receipt_start, so numbering begins at 1001, and 1001 to 1050 makes
    // fifty receipts.
    const auto meta = [&](const char* key) {
        return local
            .scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = $1"),
                    {QString::fromUtf8(key)})
            .toString();
    };
    EXPECT_EQ(meta("receipt_start"), QStringLiteral("1001"));
    EXPECT_EQ(meta("receipt_end"), QStringLiteral("1050"));
    EXPECT_EQ(meta("receipt_current"), QStringLiteral("1001"));
    EXPECT_EQ(meta("receipt_signature"), QStringLiteral("sig-A"));

    // A 200 is not enough: a start number of 0 and an answer without data both make the allocation
    // return false.
    for (const QByteArray& answer : {QByteArray(R"({"data":{"start_number":0}})"), QByteArray("{}")}) {
        // The handler stays installed after the loop variable is gone, so it takes the answer by
        // value.
        server.setHandler([answer](const ScriptedServer::Request&) { return Reply::json(200, answer); });
        EXPECT_FALSE(sync::testing::awaitTask(rig->engine->allocateReceiptBook()));
    }
    server.setHandler([](const ScriptedServer::Request&) { return Reply::json(500, "{}"); });
    EXPECT_FALSE(sync::testing::awaitTask(rig->engine->allocateReceiptBook()));
    // Neither the two unusable answers nor the 500 may touch the stored book, which still stands
    // at its first number.
    EXPECT_EQ(meta("receipt_current"), QStringLiteral("1001"));
}

TEST(StoredReceiptBookTest, KeysReadAsABookOnlyWhenUsable) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> stored;
        std::optional<ReceiptBook> expected;
    };
    const QString current = receiptBookKeys::current, end = receiptBookKeys::end,
                  signature = receiptBookKeys::signature;
    // The end is inclusive: current 1050 with end 1050 is still a book, while current 1051 is used
    // up. Spaces around a number are accepted, a fraction such as 10.5 is not. A missing signature
    // just reads as empty, whereas a missing end leaves no book at all.
    const Case cases[] = {
        {"whole book",
         {{current, " 1005 "}, {end, "1050"}, {signature, "sig-A"}},
         ReceiptBook{1005, 1050, "sig-A"}},
        {"last number left", {{current, "1050"}, {end, "1050"}}, ReceiptBook{1050, 1050, QString()}},
        {"used up", {{current, "1051"}, {end, "1050"}, {signature, "sig-A"}}, std::nullopt},
        {"no end", {{current, "1005"}, {signature, "sig-A"}}, std::nullopt},
        {"number not whole", {{current, "10.5"}, {end, "1050"}}, std::nullopt},
        {"nothing stored", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh database, so no key from an earlier case completes a later one;
        // "no end" would otherwise find the 1050 stored before it.
        sync::testing::LocalStore local;
        for (const auto& [key, value] : c.stored)
            local.exec(QStringLiteral("INSERT INTO sync_metadata (key, value) VALUES ($1, $2)"),
                       {key, value});
        EXPECT_EQ(readReceiptBook(local.db), c.expected) << c.name;
    }
}

} // namespace
