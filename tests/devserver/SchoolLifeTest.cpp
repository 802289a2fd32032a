// Staff and school-life changes: stored resolved in their own tables, scoped
// to the caller's school, refused whole when one row is bad, and the
// justification of an absence turning the server's marks.

#include "tests/devserver/Fixture.h"

using namespace devserver;
using namespace devserver::test;

namespace {

// A missing section gives an empty array, and at(0) on that yields an undefined value whose id
// reads as 0.
QJsonArray section(const QJsonObject& pullAnswer, const char* name) {
    return pullAnswer.value("data").toObject().value(name).toArray();
}

// entityType goes into the pushed row and also names the set that records() reads back.
struct Sample {
    const char* entityType;
    const char* action;
};

class SchoolLifeTest : public ServerTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first: login and pull need the client it creates.
        ServerTest::SetUp();
        m_h = {login("secretaire@demo.brevaro.test", "device-A"), "device-A"};
        // Stops before the pull, which would be pointless without a token.
        ASSERT_FALSE(m_h.token.isEmpty());
        const QJsonObject p = pull(m_h);
        m_student = section(p, "students").at(0).toObject().value("id").toInteger();
        // The first two employees of the pull serve as absent teacher and substitute. They have to
        // be different people, since naming the same one twice is among the refused cases.
        const QJsonArray employees = section(p, "employees");
        m_teacher = employees.at(0).toObject().value("id").toInteger();
        m_substitute = employees.at(1).toObject().value("id").toInteger();
    }

    // Sends as the account signed in by SetUp. Tests about another user or school post directly
    // with their own Headers.
    HttpResult push(const QJsonArray& rows) { return m_http->post("/api/v1/desktop/sync/push", rows, m_h); }
    // Reads what the server has stored, through a control route that is called without token or
    // device.
    QJsonArray records(const char* type) {
        return m_http->get(QStringLiteral("/__control/records/%1").arg(QLatin1String(type)))
            .json()
            .value("data")
            .toArray();
    }

    // A valid change of each kind, naming the student by its server id.
    QList<std::pair<Sample, QJsonObject>> validChanges() const {
        // Positions in this list matter, because tests pick entries by index: 1 is the leave, 3
        // the incident report, 7 the infirmary visit, and the refused cases use 0 to 8. Add new
        // entries at the end. Ids are sent as text although the server stores them as numbers.
        const QString student = QString::number(m_student);
        return {
            {{"employee_attendance", "MARK_EMPLOYEE_ATTENDANCE"},
             {{"date", "2026-11-20"}, {"time", "07:42"}, {"type", "IN"}, {"employee_kind", "enseignant"}}},
            {{"conge", "CREATE_CONGE"},
             {{"type", "formation"},
              {"date_debut", "2026-11-23"},
              {"date_fin", "2026-11-23"},
              {"motif", "Stage pédagogique régional"}}},
            {{"suppleance", "CREATE_SUPPLEANCE"},
             {{"enseignant_absent_id", QString::number(m_teacher)},
              {"enseignant_remplacant_id", QString::number(m_substitute)},
              {"date", "2026-11-20"},
              {"motif", "Remplacement ponctuel"}}},
            {{"signalement", "CREATE_SIGNALEMENT"},
             {{"student_id", student},
              {"type", "litige"},
              {"description", "Bagarre dans la cour"},
              {"date", "2026-11-20"}}},
            {{"attendance_justification", "JUSTIFY_ATTENDANCE"},
             {{"attendance_id", "a-1"},
              {"student_id", student},
              {"date", "2026-11-19"},
              {"motif", "[Certificat médical / Maladie] "}}},
            {{"sortie_anticipee", "RECORD_SORTIE_ANTICIPEE"},
             {{"student_id", student},
              {"personne_retrait_nom", "Awa Diallo"},
              {"personne_retrait_lien", "Oncle/Tante"},
              {"motif", "Rendez-vous / Urgence familiale"},
              {"heure_sortie", "10:15"}}},
            {{"billet_reprise", "CREATE_BILLET_REPRISE"},
             {{"student_id", student},
              {"date_reprise", "2026-11-20"},
              {"motif", "Absence justifiée par certificat / billet des parents"},
              {"conditions_reprise", "Admis en classe sans restriction"}}},
            {{"infirmerie_visite", "RECORD_INFIRMERIE_VISITE"},
             {{"student_id", student},
              {"heure_arrivee", "11:05"},
              {"symptomes", "Fièvre"},
              {"soins_administres", "Repos"},
              {"decision", "repos_infirmerie"},
              {"temperature", 38.5},
              {"contact_parent_appele", true}}},
            {{"internat_pointage", "RECORD_INTERNAT_POINTAGE"},
             {{"student_id", student},
              {"numero_chambre", "Chambre 101 — Pavillon A"},
              {"date_nuit", "2026-11-20"},
              {"statut", "present"}}},
        };
    }

    Headers m_h;
    qint64 m_student = 0;
    qint64 m_teacher = 0;
    qint64 m_substitute = 0;
};

} // namespace

// Pushes the nine changes in one request, twice, then compares each stored row with its payload
// key by key.
TEST_F(SchoolLifeTest, EachChangeIsStoredOnceWithResolvedIdsAndTheCallersUser) {
    const auto changes = validChanges();
    QJsonArray rows;
    int n = 0;
    for (const auto& [sample, payload] : changes) {
        // An attendance row names the employee through its entity id, so it needs a real one. The
        // other kinds carry a client-side id, such as "local-1" for the leave.
        const QJsonValue entity =
            QString::fromLatin1(sample.entityType) == QLatin1String("employee_attendance")
                ? QJsonValue(QString::number(m_teacher))
                : QJsonValue(QStringLiteral("local-%1").arg(n));
        // The mutation ids are fixed in the array, so the second push repeats the same ones, which
        // is what lets the server recognise it.
        rows.append(
            change(QStringLiteral("cm-%1").arg(n), sample.entityType, sample.action, entity, payload, n));
        ++n;
    }
    ASSERT_EQ(push(rows).status, 200);
    ASSERT_EQ(push(rows).status, 200); // resent: applied once

    for (const auto& [sample, payload] : changes) {
        SCOPED_TRACE(sample.entityType);
        const QJsonArray stored = records(sample.entityType);
        // A size of 2 would mean that the resent request had been applied again.
        ASSERT_EQ(stored.size(), 1);
        const QJsonObject row = stored.at(0).toObject();
        // No payload names a user, so this value has to come from the server's side.
        EXPECT_GT(row.value("user_id").toInteger(), 0);
        // Three kinds of value change on the way in: ids sent as text come back as integers ("12"
        // as 12), and true and false come back as 1 and 0. The rest, such as the temperature 38.5
        // or the time "07:42", must come back exactly as sent.
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            if (it.key() == QLatin1String("student_id"))
                EXPECT_EQ(row.value(it.key()).toInteger(), m_student);
            else if (it.key().startsWith(QLatin1String("enseignant_")))
                EXPECT_EQ(row.value(it.key()).toInteger(), it.value().toString().toLongLong());
            else if (it.value().isBool())
                EXPECT_EQ(row.value(it.key()).toInteger(), it.value().toBool() ? 1 : 0);
            else
                EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    // The entity id of the attendance row ends up in employee_id. It is not part of the payload,
    // so the loop above does not cover it.
    EXPECT_EQ(records("employee_attendance").at(0).toObject().value("employee_id").toInteger(), m_teacher);
}

TEST_F(SchoolLifeTest, ALeaveBelongsToTheUserOfTheToken) {
    // The device is the one SetUp used for the secretary. Only the token differs, so the stored
    // user must follow the token and not the device.
    const QString other = login("comptable@demo.brevaro.test", "device-A");
    ASSERT_FALSE(other.isEmpty());
    const QJsonObject leave = validChanges().at(1).second;
    ASSERT_EQ(m_http
                  ->post("/api/v1/desktop/sync/push",
                         QJsonArray{change("cm-leave", "conge", "CREATE_CONGE", "l-1", leave)},
                         {other, "device-A"})
                  .status,
              200);
    // The server's list of applied changes gives the user id independently of the leave's own row.
    // The push just made is its last entry.
    const QJsonArray applied = m_http->get("/__control/mutations").json().value("data").toArray();
    const qint64 signedIn = applied.last().toObject().value("user_id").toInteger();
    EXPECT_EQ(records("conge").at(0).toObject().value("user_id").toInteger(), signedIn);
    // Without this check, two missing ids would both read as 0 and the comparison above would
    // pass.
    EXPECT_NE(signedIn, 0);
}

// Each case sends a valid report followed by a row with one wrong value, and expects neither to be
// kept.
TEST_F(SchoolLifeTest, ABadRowIsRefusedWithNothingOfTheRequestApplied) {
    const auto changes = validChanges();
    // change is an index into validChanges(); key is the payload field whose value is replaced.
    struct Bad {
        int change;
        const char* key;
        QJsonValue value;
    };
    // Most values are near misses: "7:42" lacks the leading zero of "07:42", "38,5" is text with a
    // comma, and 1 stands where true is expected. The padded reason is 3 + 9 + 3 = 15 characters
    // long but only 9 once trimmed, so its refusal shows that the surrounding spaces do not count.
    const Bad bads[] = {
        {0, "time", "7:42"},
        {0, "type", "ENTREE"},
        {1, "date_fin", "2026-11-22"}, // before date_debut
        {1, "motif", "   neuflettr   "}, // nine letters
        {1, "type", "vacances"},
        {2, "enseignant_remplacant_id", ""}, // replaced below by the absent teacher
        {2, "enseignant_absent_id", "999999"},
        {3, "description", "court"},
        {3, "student_id", "inconnu"},
        {4, "date", "19/11/2026"},
        {5, "personne_retrait_nom", "   "},
        {5, "personne_retrait_lien", "Voisin"},
        {6, "conditions_reprise", "Admis"},
        {7, "temperature", "38,5"},
        {7, "contact_parent_appele", 1},
        {7, "decision", "inconnue"},
        {8, "numero_chambre", ""},
        {8, "statut", "absent"},
    };
    for (const Bad& bad : bads) {
        const auto& [sample, valid] = changes.at(bad.change);
        SCOPED_TRACE(std::string(sample.entityType) + " " + bad.key);
        // A copy of the valid payload; insert overwrites the one key and leaves the rest valid, so
        // the refusal can be put down to that key.
        QJsonObject payload = valid;
        // The teacher's id is known only at run time, so it cannot stand in the table. The
        // substitute is set here to the absent teacher, which makes someone replace themselves.
        payload.insert(bad.key, QLatin1String(bad.key) == QLatin1String("enseignant_remplacant_id")
                                    ? valid.value("enseignant_absent_id")
                                    : bad.value);
        // Attendance needs a real employee as entity, otherwise the row would be wrong for a
        // second reason.
        const QJsonValue entity =
            bad.change == 0 ? QJsonValue(QString::number(m_teacher)) : QJsonValue("x-1");
        // The valid row goes first, so a server that applied rows one by one without undoing them
        // would leave a report behind. The key "type" occurs in two cases, so their mutation ids
        // repeat; that is harmless as long as a refused request records none of its ids.
        const QJsonArray rows{
            change(QStringLiteral("cm-ok-%1").arg(bad.key), "signalement", "CREATE_SIGNALEMENT", "ok-1",
                   changes.at(3).second, 1),
            change(QStringLiteral("cm-bad-%1").arg(bad.key), sample.entityType, sample.action, entity, payload, 2)};
        const HttpResult r = push(rows);
        EXPECT_EQ(r.status, 422) << r.body.toStdString();
        // The message has to name the faulty row: the valid one is called cm-ok and would not
        // match.
        EXPECT_TRUE(r.json().value("message").toString().contains(QStringLiteral("cm-bad")));
        EXPECT_TRUE(records("signalement").isEmpty());
        EXPECT_TRUE(records(sample.entityType).isEmpty());
    }
    // Checked once after all the cases: not one of the refused requests may have left an applied
    // change.
    EXPECT_TRUE(m_http->get("/__control/mutations").json().value("data").toArray().isEmpty());
}

// Justifies one absence of each spelling plus one with no matching mark, then pulls again to see
// how the marks changed.
TEST_F(SchoolLifeTest, AJustificationTurnsTheStudentsAbsencesOfThatDayWhateverTheirCase) {
    // The demo school stores some absences in capitals: take one of each.
    const QJsonArray marks = section(pull(m_h), "attendances");
    // The first match of each spelling is kept; the isEmpty() tests stop later marks from
    // replacing it. The comparison is case-sensitive, so the two can never be the same mark.
    QJsonObject lower, upper;
    for (const QJsonValue& v : marks) {
        const QJsonObject m = v.toObject();
        if (lower.isEmpty() && m.value("statut") == QJsonValue("absent"))
            lower = m;
        if (upper.isEmpty() && m.value("statut") == QJsonValue("ABSENT"))
            upper = m;
    }
    ASSERT_FALSE(lower.isEmpty());
    ASSERT_FALSE(upper.isEmpty());
    QJsonArray rows;
    int n = 0;
    // Student and date are taken from the mark itself, so each justification points at an absence
    // that the server holds.
    for (const QJsonObject& mark : {lower, upper}) {
        rows.append(change(QStringLiteral("cm-j%1").arg(n), "attendance_justification", "JUSTIFY_ATTENDANCE",
                           QStringLiteral("j-%1").arg(n),
                           {{"attendance_id", QString::number(mark.value("id").toInteger())},
                            {"student_id", QString::number(mark.value("student_id").toInteger())},
                            {"date", mark.value("date")},
                            {"motif", "[Mot écrit des parents] Malade"}},
                           n));
        ++n;
    }
    // And one whose mark the server never had: recorded all the same.
    rows.append(change("cm-j9", "attendance_justification", "JUSTIFY_ATTENDANCE", "j-9",
                       {{"attendance_id", "local"},
                        {"student_id", QString::number(m_student)},
                        {"date", "2020-01-06"},
                        {"motif", "[Autre motif valable] "}},
                       9));
    ASSERT_EQ(push(rows).status, 200);
    // Two justifications with a mark and one without: all three are stored.
    EXPECT_EQ(records("attendance_justification").size(), 3);

    // A new pull is needed, because the marks read earlier are copies from before the push.
    for (const QJsonValue& v : section(pull(m_h), "attendances")) {
        const QJsonObject m = v.toObject();
        for (const QJsonObject& mark : {lower, upper}) {
            if (m.value("id") == mark.value("id")) {
                // Both spellings end as the same capital form, whichever one they started from.
                EXPECT_EQ(m.value("statut").toString(), QStringLiteral("JUSTIFIED"));
                // The revision must rise as well as the status, so that the turned mark counts as
                // newer than the one pulled before.
                EXPECT_GT(m.value("revision_id").toInteger(), mark.value("revision_id").toInteger());
            }
        }
    }
}

// The same visit is accepted from the first school's secretary in the storage test above, so the
// caller's school is what makes the difference here.
TEST_F(SchoolLifeTest, RecordsAreScopedToTheCallersSchool) {
    const QString other = login("secretaire@baobab.demo.brevaro.test", "device-B");
    const QJsonObject visit = validChanges().at(7).second; // names a student of the first school
    const HttpResult r = m_http->post(
        "/api/v1/desktop/sync/push",
        QJsonArray{change("cm-v", "infirmerie_visite", "RECORD_INFIRMERIE_VISITE", "v-1", visit)},
        {other, "device-B"});
    // A student of another school is refused with 422, the same status as an unknown student id.
    EXPECT_EQ(r.status, 422);
    EXPECT_TRUE(records("infirmerie_visite").isEmpty());
}
