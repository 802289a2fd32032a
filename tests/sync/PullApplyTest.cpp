/*
 * Feeds hand-written JSON answers to applyPullAnswer and checks the returned kind, the rows left
 * in a LocalStore database and the lines logged. Most tests apply fullAnswer() first to reach a
 * known state, then edit local rows or send a second, altered answer and look at what survived.
 * dump() turns the synchronised tables into one string, so whole states can be compared at once:
 * before and after a repeat, or a store that met a bad answer against a clean one. No store is
 * shared between tests, and the table-driven ones build a new store for each case.
 */
#include "ui/sync/PullApply.h"

#include "tests/sync/SyncFixture.h"
#include "ui/runtime/testing/LogCapture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::sync;
using runtime::LogTag;
using runtime::testing::LogCapture;

namespace {

// A pull answer with every section; ids are numbers as a server would send them.
QByteArray fullAnswer() {
    // The gaps are deliberate inputs for the fallback checks: class 5 has no fees, student 10 has
    // no class, the first attendance has an empty creneau_id and no revision_id, and the second
    // seat names no student. Other tests depend on these exact values; one replaces the attendance
    // status texts byte for byte, so a change of spacing around the colon there would make its
    // replacement miss.
    return R"({
  "success": true, "server_time": "2025-09-15T08:30:00+00:00",
  "data": {
    "classes": [{"id": 5, "name": "6e A", "school_year": "2025-2026", "revision_id": 2},
                {"id": "6", "name": "5e B", "school_year": "2025-2026", "frais_inscription": 25000,
                 "scolarite_annuelle": 150000, "revision_id": 1}],
    "students": [{"id": 9, "first_name": "Awa", "last_name": "Diallo", "class_id": 5, "revision_id": 4},
                 {"id": 10, "first_name": "Moussa", "last_name": "Traoré", "revision_id": 1}],
    "attendances": [{"student_id": 9, "class_id": 5, "creneau_id": "", "date": "2025-09-15", "statut": "absent"},
                    {"student_id": 10, "class_id": 5, "creneau_id": 3, "date": "2025-09-15", "statut": "present",
                     "revision_id": 7}],
    "employees": [{"id": 30, "first_name": "Fatou", "last_name": "Sow", "role": "enseignant", "revision_id": 1}],
    "balances": [{"student_id": 9, "balance": -25000}],
    "schedules": [{"id": 40, "class_id": 5, "matiere_id": 2, "subject_name": "Maths", "day_of_week": "lundi",
                   "start_time": "08:00", "end_time": "09:00", "revision_id": 1}],
    "schedule_creneaux": [{"id": 3, "libelle": "M1", "heure_debut": "08:00", "heure_fin": "09:00",
                           "type": "cours", "ordre": 1, "revision_id": 1}],
    "schedule_salles": [{"id": 1, "nom": "Salle 1", "type": "classe", "active": true, "revision_id": 1},
                        {"id": 2, "nom": "Labo", "active": 0, "revision_id": 1}],
    "schedule_matieres": [{"id": 2, "nom": "Mathématiques", "code": "MATH", "revision_id": 1}],
    "schedule_enseignants": [{"id": 30, "nom": "Sow", "prenom": "Fatou", "revision_id": 1}],
    "schedule_plages": [{"classe_id": 5, "classe": "6e A", "mode": "libre", "revision_id": 1}],
    "edt_context": {"annee_scolaire_id": 2025},
    "events": [{"id": 50, "title": "Rentrée", "type": "autre", "date_start": "2025-09-15",
                "date_end": "2025-09-15", "revision_id": 1}],
    "deadlines": [{"id": 60, "student_id": 9, "libelle": "Tranche 1", "amount": 50000, "paid_amount": 25000,
                   "due_date": "2025-10-01", "status": "en_attente", "revision_id": 1}],
    "supplies": [{"id": 70, "class_id": 5, "libelle": "Cahier", "quantite_recommandee": 4,
                  "est_obligatoire": "oui", "revision_id": 1}],
    "preinscription_niveaux": [{"id": 1, "code": "6E", "libelle": "Sixième"}, {"id": 2, "nom": "Cinquième"},
                               {"id": 3}],
    "offline_records": [{"id": 80, "record_type": "cantine_pointage", "student_id": 9,
                         "payload": {"date_repas": "2025-09-15", "menu": "Riz", "a_mange": true}},
                        {"id": 81, "record_type": "infirmerie", "student_id": 9, "payload": {}}],
    "class_seating": [{"class_id": 5, "student_id": 9, "row_num": 2, "col_num": 3},
                      {"class_id": 5, "row_num": 1, "col_num": 1}]
  }
})";
}

// Every table the pull writes, as text, attendance ids left out (they are
// made locally).
QString dump(const sync::testing::LocalStore& local) {
    // Rows become compact JSON, one per line. QJsonObject keeps its keys sorted and each query has
    // an ORDER BY, so equal tables give equal text.
    QStringList out;
    // A query that lists its columns compares only those, so a new column in such a table is
    // unseen until it is added here; the SELECT * queries pick it up by themselves.
    const char* queries[] = {
        "SELECT * FROM classes ORDER BY id",
        "SELECT * FROM students ORDER BY id",
        "SELECT student_id, class_id, creneau_id, date, status, is_synced, server_revision_id FROM "
        "attendances "
        "ORDER BY student_id, date, creneau_id",
        "SELECT * FROM employees ORDER BY id",
        "SELECT * FROM student_balances ORDER BY student_id",
        "SELECT * FROM schedules ORDER BY id",
        "SELECT * FROM schedule_creneaux ORDER BY id",
        "SELECT * FROM schedule_salles ORDER BY id",
        "SELECT * FROM schedule_matieres ORDER BY id",
        "SELECT * FROM schedule_enseignants ORDER BY id",
        "SELECT * FROM schedule_plages ORDER BY classe_id",
        "SELECT id, title, type, date_start, date_end, description, lieu, is_synced, revision_id FROM "
        "school_events "
        "ORDER BY id",
        "SELECT * FROM payment_deadlines ORDER BY id",
        "SELECT * FROM school_supplies ORDER BY id",
        "SELECT * FROM preinscription_niveaux ORDER BY id",
        "SELECT id, student_id, date_repas, menu, a_mange, is_synced FROM offline_cantine_pointages ORDER BY "
        "id",
        "SELECT id, class_id, student_id, row_num, col_num, is_synced FROM offline_class_seating ORDER BY id",
        "SELECT * FROM sync_metadata ORDER BY key",
    };
    for (const char* q : queries) {
        for (const QJsonObject& row : local.rows(QString::fromUtf8(q)))
            out << QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        // The mark is added even after an empty table, so a row cannot move to the neighbouring
        // table and still give the same text.
        out << QStringLiteral("--");
    }
    return out.join(QLatin1Char('\n'));
}

// Applies the complete answer to an empty store, checks the fallback for each gap in it, then
// applies it a second time to show that a repeat is harmless.
TEST(PullApplyTest, AppliesEverySectionWithItsFallbacksAndIdsAsIntegerText) {
    sync::testing::LocalStore local;
    LogCapture logs;
    const PullOutcome outcome = applyPullAnswer(local.db, fullAnswer());
    ASSERT_EQ(outcome.kind, PullOutcome::Kind::Applied) << outcome.error.toStdString();

    // Class 5 was sent as a number and class 6 as text; both must end up as plain integer text,
    // not as "5.0". The inner SELECT fixes the order before group_concat joins the ids.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM classes ORDER BY id)"))
            .toString(),
        QStringLiteral("5,6"));
    // Class 5 came without frais_inscription, and a missing fee becomes 0.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT frais_inscription FROM classes WHERE id = '5'")).toInt(),
              0);
    // A reference gets the same text form as the id it points to, so the student's class_id
    // matches classes.id.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT class_id FROM students WHERE id = '9'")).toString(),
              QStringLiteral("5"));
    // A reference that is absent is stored as NULL. One that is present but unusable is handled
    // differently: the whole item is then set aside, as a later test shows.
    EXPECT_TRUE(local.scalar(QStringLiteral("SELECT class_id FROM students WHERE id = '10'")).isNull());
    // An empty creneau_id stands for the whole day and is stored as "journee", while the real slot
    // 3 further down becomes "3".
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT creneau_id FROM attendances WHERE student_id = '9'")).toString(),
        QStringLiteral("journee"));
    // This attendance has no revision_id, and the fallback is 1. For balances, checked below, it
    // is 0.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT server_revision_id FROM attendances WHERE student_id = '9'"))
            .toInt(),
        1);
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT creneau_id FROM attendances WHERE student_id = '10'")).toString(),
        QStringLiteral("3"));
    // Pulled marks are stored as confirmed, which is what allows a later pull to change them.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT is_synced FROM attendances WHERE student_id = '10'")).toInt(), 1);
    // The answer gives a role but no kind, so kind falls back to "personnel".
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT kind FROM employees")).toString(),
              QStringLiteral("personnel"));
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT revision_id FROM student_balances")).toInt(), 0);
    // The flag may come as a JSON boolean or as a number: true gives 1 and 0 gives 0.
    EXPECT_EQ(
        local
            .scalar(QStringLiteral("SELECT group_concat(active) FROM (SELECT active FROM schedule_salles "
                                   "ORDER BY id)"))
            .toString(),
        QStringLiteral("1,0"));
    // The flag is sent here as the word "oui" and has to be stored as 1.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT est_obligatoire FROM school_supplies")).toInt(), 1);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT is_synced FROM school_events")).toInt(), 1);
    // The label is taken from libelle, then from nom, then from the fixed word "Niveau"; the three
    // levels sent exercise one step each. None has a revision_id, so each gets 1.
    EXPECT_EQ(
        local
            .scalar(QStringLiteral("SELECT group_concat(libelle || ':' || revision_id, '|') FROM (SELECT * "
                                   "FROM preinscription_niveaux ORDER BY id)"))
            .toString(),
        QStringLiteral("Sixième:1|Cinquième:1|Niveau:1"));
    // Two offline records were sent, but only the one of type cantine_pointage belongs in this
    // table; the infirmerie record must not add a row.
    EXPECT_EQ(local.count(QStringLiteral("offline_cantine_pointages")), 1);
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT menu FROM offline_cantine_pointages WHERE id = '80'")).toString(),
        QStringLiteral("Riz"));
    // Seats come without an id, so one is built from class and student: class 5 and student 9 give
    // "5-9".
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT id FROM offline_class_seating")).toString(),
              QStringLiteral("5-9"));
    // The year id comes as the number 2025 and is kept as text, since sync_metadata holds key and
    // value pairs.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = 'edt_annee_scolaire_id'"))
            .toString(),
        QStringLiteral("2025"));
    // The time is the server's own server_time, copied unchanged with its offset, not the clock of
    // this machine.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT value FROM sync_metadata WHERE key = 'last_pull_at'")).toString(),
        QStringLiteral("2025-09-15T08:30:00+00:00"));

    // The figures follow the items received, not the rows of one table: two vie scolaire records
    // are logged although only one canteen row exists. The wording stays plural even for 1, and
    // contains() needs the full line to match.
    const QStringList pull = logs.texts(LogTag::Pull);
    for (const char* line :
         {"2 élèves synchronisés.", "2 présences synchronisées.", "1 employés synchronisés.",
          "1 soldes élèves (impayés) synchronisés.", "1 séances EDT synchronisées.",
          "1 événements scolaires synchronisés.", "1 échéances de paiement synchronisées.",
          "1 fournitures scolaires synchronisées.", "3 niveaux préinscription synchronisés.",
          "2 enregistrements vie scolaire synchronisés.", "2 placements plan de classe synchronisés."})
        EXPECT_TRUE(pull.contains(QString::fromUtf8(line))) << line;

    // The same answer again changes nothing, attendance ids included.
    const QString before = dump(local);
    // dump() leaves the attendance ids out, so they are compared on their own. A repeat that
    // deleted and inserted the marks again would pass the dump check but fail this one.
    const QString idsBefore =
        local.scalar(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM attendances ORDER BY id)"))
            .toString();
    ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
    EXPECT_EQ(dump(local), before);
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM attendances ORDER BY id)"))
            .toString(),
        idsBefore);
}

// Shows which side wins when a row differs: an attendance with is_synced 0 keeps its local values,
// a confirmed one takes the server's, and a stored canteen mark is kept.
TEST(PullApplyTest, UnconfirmedLocalMarksAndCanteenMarksStayAsTheyAre) {
    sync::testing::LocalStore local;
    ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
    // A mark taken here (is_synced 0) and a confirmed one that the server changes.
    local.exec(
        QStringLiteral("UPDATE attendances SET status = 'retard', is_synced = 0 WHERE student_id = '9'"));
    // Only the menu changes and is_synced stays as the pull wrote it, so a canteen mark that
    // already exists must be kept without being flagged as a local change.
    local.exec(QStringLiteral("UPDATE offline_cantine_pointages SET menu = 'Local' WHERE id = '80'"));
    const QString confirmedId =
        local.scalar(QStringLiteral("SELECT id FROM attendances WHERE student_id = '10'")).toString();
    QByteArray answer = fullAnswer();
    // The order of the two replacements matters. Turning "present" into "absent" first would let
    // the other call change that new "absent" as well, and both students would end up as "excuse".
    answer.replace(R"("statut": "absent")", R"("statut": "excuse")");
    answer.replace(R"("statut": "present")", R"("statut": "absent")");
    ASSERT_EQ(applyPullAnswer(local.db, answer).kind, PullOutcome::Kind::Applied);

    // The server now says "excuse", but the unconfirmed "retard" must stay.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT status FROM attendances WHERE student_id = '9'")).toString(),
        QStringLiteral("retard"));
    // The flag must stay 0 too; a pull that set it to 1 would mark as confirmed a change the
    // server does not have.
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT is_synced FROM attendances WHERE student_id = '9'")).toInt(), 0);
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT status FROM attendances WHERE student_id = '10'")).toString(),
        QStringLiteral("absent"));
    // The confirmed mark is updated in place: its status is new, but the id made locally stays the
    // same.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT id FROM attendances WHERE student_id = '10'")).toString(),
              confirmedId);
    EXPECT_EQ(
        local.scalar(QStringLiteral("SELECT menu FROM offline_cantine_pointages WHERE id = '80'")).toString(),
        QStringLiteral("Local"));
}

// Edits timetable rows, queues a change for them in offline_mutations and pulls again. Rows with a
// PENDING change must keep the local state until that change is marked SYNCED.
TEST(PullApplyTest, TimetableRowsThatAPendingChangeNamesStayAsThisTerminalHasThem) {
    sync::testing::LocalStore local;
    ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
    // Queues one change. The mutation id is built from type and id, so "schedule_salle" and "1"
    // give "m-schedule_salle1"; queuing the same pair twice would repeat that id.
    const auto pending = [&](const char* type, const char* id, const char* status = "PENDING") {
        local.exec(QStringLiteral("INSERT INTO offline_mutations (client_mutation_id, entity_type, entity_id, "
                                  "action, payload, status) VALUES ($1, $2, $3, 'X', '{}', $4)"),
                   {QStringLiteral("m-") + type + id, type, id, status});
    };
    // Queued while a run was under way: a deleted session, an edited slot, a
    // switched room, saved layouts; the other room's change is already sent.
    local.exec(QStringLiteral("DELETE FROM schedules WHERE id = '40'"));
    // The deleted row is still in the server's answer, so this queued change is all that stops the
    // pull from bringing it back. The entity type is schedule_seance although the table is
    // schedules.
    pending("schedule_seance", "40");
    local.exec(QStringLiteral("UPDATE schedule_creneaux SET libelle = 'Local' WHERE id = '3'"));
    pending("schedule_creneau", "3");
    // Both rooms get the same edit, so the only difference left between them is the status of
    // their queued change.
    local.exec(QStringLiteral("UPDATE schedule_salles SET active = 0, nom = 'Local' WHERE id IN ('1', '2')"));
    pending("schedule_salle", "1");
    pending("schedule_salle", "2", "SYNCED");
    local.exec(QStringLiteral("UPDATE schedule_plages SET mode = 'matin'"));
    // Layouts are queued under the fixed id "plages-batch", not under class id 5, so the pull
    // cannot find this change by comparing row ids and must still keep the row.
    pending("schedule_plage", "plages-batch");
    ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);

    EXPECT_EQ(local.scalar(QStringLiteral("SELECT COUNT(*) FROM schedules")).toInt(), 0);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT libelle FROM schedule_creneaux")).toString(), QStringLiteral("Local"));
    // Joins the two edited columns into one value, so "0Local" proves that neither was
    // overwritten.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT active || nom FROM schedule_salles WHERE id = '1'")).toString(),
              QStringLiteral("0Local"));
    // The change for room 2 is already SYNCED, so the server's name replaces the local one.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT nom FROM schedule_salles WHERE id = '2'")).toString(),
              QStringLiteral("Labo"));
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT mode FROM schedule_plages")).toString(), QStringLiteral("matin"));

    // Once sent, the server's copy is applied again.
    local.exec(QStringLiteral("UPDATE offline_mutations SET status = 'SYNCED'"));
    // With nothing pending, the same answer restores the deleted session and overwrites the edited
    // slot and layout, so a row is held back only while its change waits.
    ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT COUNT(*) FROM schedules")).toInt(), 1);
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT libelle FROM schedule_creneaux")).toString(), QStringLiteral("M1"));
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT mode FROM schedule_plages")).toString(), QStringLiteral("libre"));
}

// The revoked marker counts both at the top level and inside data. Each answer also carries a
// complete class, so an empty table shows that the marker stopped the work, not an unusable item.
TEST(PullApplyTest, RevokedAnswersApplyNothing) {
    for (const QByteArray& answer :
         {QByteArray(R"({"terminal_status":"revoked","data":{"classes":[{"id":1,"name":"A","school_year":"Y",
            "revision_id":1}]}})"),
          QByteArray(R"({"data":{"terminal_status":"revoked","classes":[{"id":1,"name":"A","school_year":"Y",
            "revision_id":1}]}})")}) {
        sync::testing::LocalStore local;
        EXPECT_EQ(applyPullAnswer(local.db, answer).kind, PullOutcome::Kind::Revoked);
        EXPECT_EQ(local.count(QStringLiteral("classes")), 0);
    }
}

// Applies a damaged answer to an empty store, then the full one, and expects the same dump as a
// store that only saw the full one. Nothing a bad answer leaves behind may outlast the next good
// pull.
TEST(PullApplyTest, MalformedAnswersFailOrKeepWhatIsValidAndThenConverge) {
    sync::testing::LocalStore reference;
    ASSERT_EQ(applyPullAnswer(reference.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
    const QString expected = dump(reference);

    struct Case {
        const char* name;
        QByteArray answer;
        // True where the whole answer must be refused: the body is not a JSON object, or a balance
        // names a student the store does not have. Wrong shapes inside data still count as
        // Applied.
        bool fails;
    } cases[] = {
        {"not json", "<html>erreur</html>", true},
        {"empty body", "", true},
        {"a list", "[1,2,3]", true},
        {"data not an object", R"({"data":[1]})", false},
        {"section not a list", R"({"data":{"students":{"id":1},"classes":"x"}})", false},
        {"items not objects", R"({"data":{"students":[1,"a",null,[]]}})", false},
        {"missing required fields", R"({"data":{"students":[{"id":9},{"first_name":"A","last_name":"B",
            "revision_id":1}],"classes":[{"id":5,"school_year":"Y","revision_id":1}]}})",
         false},
        {"wrong types",
         R"({"data":{"students":[{"id":{"x":1},"first_name":"A","last_name":"B","revision_id":1},
            {"id":11,"first_name":["A"],"last_name":"B","revision_id":1},
            {"id":12,"first_name":"A","last_name":"B","revision_id":"abc"}],
            "balances":[{"student_id":true,"balance":"beaucoup"}]}})",
         false},
        {"ids as text",
         R"({"data":{"classes":[{"id":"5","name":"Ancien","school_year":"2024","revision_id":"1"}],
            "students":[{"id":"9","first_name":"Vieux","last_name":"Nom","class_id":"5","revision_id":0}]}})",
         false},
        {"orphan balance", R"({"data":{"balances":[{"student_id":"absent","balance":1}]}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync::testing::LocalStore local;
        const PullOutcome outcome = applyPullAnswer(local.db, c.answer);
        EXPECT_EQ(outcome.kind, c.fails ? PullOutcome::Kind::Failed : PullOutcome::Kind::Applied);
        if (c.fails)
            EXPECT_FALSE(outcome.error.isEmpty());
        // This matters most for "ids as text", which stores class 5 as "Ancien" and student 9 as
        // "Vieux Nom": the full answer has to replace them under the same ids. In "wrong types", a
        // stored student 11 or 12 would remain as an extra row and break the comparison.
        ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
        EXPECT_EQ(dump(local), expected);
    }
}

// An item whose field is present but unusable, or whose id cannot be told
// apart from another, is set aside whole: writing it with NULL would take a
// pupil out of his class or wipe a balance.
TEST(PullApplyTest, UnusableFieldsAndInexactIdsSetTheItemAsideWhole) {
    struct Case {
        const char* name;
        // Only the value of the "data" key; the loop wraps it into a complete answer.
        QByteArray data;
        // Left empty, the case expects its item to be skipped with no change to the store. The
        // filled cases test exact integers: as doubles, 9007199254740992 and 9007199254740993 are
        // the same number, so reading ids that way would merge two students. 9223372036854775807
        // is the largest signed 64-bit value; one more no longer fits and the item is refused.
        QStringList storedStudents; // ids that must then exist, exactly as text
    } cases[] = {
        {"class id an object",
         R"({"students":[{"id":9,"first_name":"Awa","last_name":"Diallo","class_id":{"id":6},"revision_id":5}]})"},
        {"balance a word", R"({"balances":[{"student_id":9,"balance":"beaucoup"}]})"},
        {"fee a word",
         R"({"classes":[{"id":5,"name":"6e A","school_year":"2025-2026","frais_inscription":"gratuit","revision_id":3}]})"},
        {"room flag source an array",
         R"({"schedules":[{"id":40,"class_id":5,"salle_id":[1],"subject_name":"Maths","day_of_week":"lundi",
            "start_time":"08:00","end_time":"09:00","revision_id":2}]})"},
        {"seat row a word", R"({"class_seating":[{"class_id":5,"student_id":9,"row_num":"devant","col_num":1}]})"},
        {"canteen menu an object",
         R"({"offline_records":[{"id":82,"record_type":"cantine_pointage","student_id":9,
            "payload":{"date_repas":"2025-09-16","menu":{"plat":"Riz"},"a_mange":true}}]})"},
        {"ids at 2^53 and 2^53+1",
         R"({"students":[{"id":9007199254740992,"first_name":"A","last_name":"Un","revision_id":1},
                         {"id":9007199254740993,"first_name":"B","last_name":"Deux","revision_id":1}]})",
         {"9007199254740992", "9007199254740993"}},
        {"id at 2^63-1",
         R"({"students":[{"id":9223372036854775807,"first_name":"C","last_name":"Max","revision_id":1}]})",
         {"9223372036854775807"}},
        {"id at 2^63", R"({"students":[{"id":9223372036854775808,"first_name":"D","last_name":"Trop","revision_id":1}]})"},
        {"id at 2^64",
         R"({"students":[{"id":18446744073709551616,"first_name":"E","last_name":"Trop","revision_id":1}]})"},
        {"id with a fraction", R"({"students":[{"id":12.5,"first_name":"F","last_name":"Demi","revision_id":1}]})"},
        {"class id with a fraction",
         R"({"students":[{"id":10,"first_name":"Moussa","last_name":"Traoré","class_id":5.5,"revision_id":2}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync::testing::LocalStore local;
        // The full answer goes in first so that there is something to lose, such as student 9's
        // place in class 5 and the balance of -25000.
        ASSERT_EQ(applyPullAnswer(local.db, fullAnswer()).kind, PullOutcome::Kind::Applied);
        const QString before = dump(local);
        const qint64 studentsBefore = local.count(QStringLiteral("students"));
        // Created after the first pull, so the warning looked for below can only come from the
        // case's own answer.
        LogCapture logs;
        // The wrapped answer has no server_time. As dump() covers sync_metadata, the skip cases
        // also require the stored last_pull_at to stay as it was.
        ASSERT_EQ(applyPullAnswer(local.db, "{\"data\":" + c.data + "}").kind, PullOutcome::Kind::Applied);
        if (c.storedStudents.isEmpty()) {
            EXPECT_EQ(dump(local), before);
            bool warned = false;
            // Each skip case holds exactly one bad item, hence the 1; the rest of the line is left
            // unchecked.
            for (const QString& line : logs.texts(LogTag::Pull))
                warned = warned || line.startsWith(QStringLiteral("1 élément(s) invalide(s) ignoré(s)"));
            EXPECT_TRUE(warned);
        } else {
            // The store starts with two students, so the pair around 2^53 must give 4 and the
            // single largest id 3. The exact text of each id is then looked up, since the count
            // alone would not notice a rounded one.
            EXPECT_EQ(local.count(QStringLiteral("students")), studentsBefore + c.storedStudents.size());
            for (const QString& id : c.storedStudents)
                EXPECT_EQ(local.scalar(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = $1"), {id}).toInt(),
                          1)
                    << id.toStdString();
        }
    }
}

TEST(PullApplyTest, VeryLargeAnswerIsAppliedWhole) {
    sync::testing::LocalStore local;
    QJsonArray students;
    // Ids start at 0, so the full count of 20000 also requires that 0 is accepted as an id.
    for (int i = 0; i < 20000; ++i)
        students.append(QJsonObject{{QStringLiteral("id"), i},
                                    {QStringLiteral("first_name"), QString(200, QLatin1Char('x'))},
                                    {QStringLiteral("last_name"), QStringLiteral("N%1").arg(i)},
                                    {QStringLiteral("revision_id"), 1}});
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                       QJsonObject{{QStringLiteral("students"), students}}}})
                                .toJson(QJsonDocument::Compact);
    // Guards the test's own premise. The first names alone give 20000 x 200 = 4,000,000 bytes,
    // just under the 4,194,304 of 4 MiB; keys, ids and last names take the body past it.
    ASSERT_GT(body.size(), 4 * 1024 * 1024);
    ASSERT_EQ(applyPullAnswer(local.db, body).kind, PullOutcome::Kind::Applied);
    EXPECT_EQ(local.count(QStringLiteral("students")), 20000);
    // The last student shows that the end of the list arrived with its own data.
    EXPECT_EQ(local.scalar(QStringLiteral("SELECT last_name FROM students WHERE id = '19999'")).toString(),
              QStringLiteral("N19999"));
}

} // namespace
