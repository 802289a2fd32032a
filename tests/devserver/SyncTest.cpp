// Push (idempotency, all-or-nothing), pull, scoping between the two schools
// and revocation of a terminal.

#include "tests/devserver/Fixture.h"

#include <QDateTime>
#include <QSet>

using namespace devserver;
using namespace devserver::test;

namespace {

// Falls back to an empty array when the section is missing. Tests that loop over a section must
// therefore check that it has rows, or the loop passes without checking anything.
QJsonArray section(const QJsonObject& pullAnswer, const char* name) {
    return pullAnswer.value("data").toObject().value(name).toArray();
}

// Ids as text: events and canteen marks have text ids, the others numbers.
QSet<QString> ids(const QJsonArray& rows, const char* key = "id") {
    QSet<QString> out;
    // The key can be another one than "id": balances are looked up by "student_id". Rows without
    // the key all end up as "0".
    for (const QJsonValue& v : rows) {
        const QJsonValue id = v.toObject().value(key);
        out.insert(id.isString() ? id.toString() : QString::number(qint64(id.toDouble())));
    }
    return out;
}

// The first student of the school and its class, from a pull.
std::pair<qint64, qint64> firstStudent(const QJsonObject& p) {
    // A null class_id reads as 0, so the tests that send this class need the first student to have
    // one.
    const QJsonObject s = section(p, "students").at(0).toObject();
    return {qint64(s.value("id").toDouble()), qint64(s.value("class_id").toDouble())};
}

// The server's list of applied changes, read without a token. Tests use it to tell a change that
// was applied from one that was only answered.
QJsonArray mutations(Http& http) {
    return http.get("/__control/mutations").json().value("data").toArray();
}

} // namespace

// Two logged-in terminals, one in each school. Most tests act as m_a and compare a pull or the
// mutation list before and after a push; m_b serves to show that the schools stay apart.
class SyncTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        m_a = {login("secretaire@demo.brevaro.test", "device-A"), "device-A"};
        m_b = {login("secretaire@baobab.demo.brevaro.test", "device-B"), "device-B"};
        // An empty token stops the test here, before a refusal for lack of login could be mistaken
        // for the refusal a test expects.
        ASSERT_FALSE(m_a.token.isEmpty());
        ASSERT_FALSE(m_b.token.isEmpty());
    }
    Headers m_a, m_b;
};

TEST_F(SyncTest, PullCarriesEverySectionWithNumericIds) {
    const QJsonObject p = pull(m_a);
    EXPECT_EQ(p.value("terminal_status").toString(), QStringLiteral("active"));
    EXPECT_TRUE(QDateTime::fromString(p.value("server_time").toString(), Qt::ISODateWithMs).isValid());
    const QJsonObject data = p.value("data").toObject();
    struct Expect {
        const char* section;
        QStringList fields;
    };
    // The fields each row must at least have. Extra fields pass, but a field removed from the
    // server's answer fails with its name.
    const Expect expected[] = {
        {"classes", {"id", "name", "school_year", "frais_inscription", "scolarite_annuelle", "revision_id"}},
        {"students", {"id", "first_name", "last_name", "class_id", "revision_id"}},
        {"attendances", {"student_id", "class_id", "date", "statut", "revision_id"}},
        {"employees", {"id", "first_name", "last_name", "role", "kind", "revision_id"}},
        {"balances", {"student_id", "balance"}},
        {"schedules",
         {"id", "class_id", "matiere_id", "enseignant_id", "creneau_id", "salle_id", "annee_scolaire_id",
          "teacher_name", "subject_name", "room_name", "day_of_week", "start_time", "end_time",
          "revision_id"}},
        {"schedule_creneaux", {"id", "libelle", "heure_debut", "heure_fin", "type", "ordre", "revision_id"}},
        {"schedule_salles", {"id", "nom", "type", "active", "revision_id"}},
        {"schedule_matieres", {"id", "nom", "code", "revision_id"}},
        {"schedule_enseignants", {"id", "nom", "prenom", "revision_id"}},
        {"schedule_plages", {"classe_id", "classe", "mode", "revision_id"}},
        {"events", {"id", "title", "type", "date_start", "date_end", "revision_id"}},
        {"deadlines",
         {"id", "student_id", "libelle", "amount", "paid_amount", "due_date", "status", "revision_id"}},
        {"supplies", {"id", "class_id", "libelle", "quantite_recommandee", "est_obligatoire", "revision_id"}},
        {"preinscription_niveaux", {"id", "code", "libelle", "revision_id"}},
        {"offline_records", {"id", "record_type", "student_id", "payload"}},
        {"class_seating", {"class_id", "student_id", "row_num", "col_num"}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.section);
        const QJsonArray rows = data.value(e.section).toArray();
        // Without this an empty section would pass, as the loop below would have no row to look
        // at.
        ASSERT_FALSE(rows.isEmpty());
        for (const QJsonValue& row : rows) {
            const QJsonObject o = row.toObject();
            for (const QString& f : e.fields) {
                // Only the key has to be there; its value may still be null.
                ASSERT_TRUE(o.contains(f)) << f.toStdString();
                // Events and canteen marks keep the text ids terminals give them.
                const bool textId = f == "id" && (QLatin1String(e.section) == QLatin1String("events") ||
                                                  QLatin1String(e.section) == QLatin1String("offline_records"));
                if (textId) {
                    ASSERT_TRUE(o.value(f).isString() && !o.value(f).toString().isEmpty());
                } else if (f == "id" || f.endsWith("_id")) {
                    // Null is allowed for links that may be absent, such as the class_id of a
                    // student without a class. The test for "id" stands apart because "id" does
                    // not end in "_id"; revision_id does, so it must be numeric or null too.
                    ASSERT_TRUE(o.value(f).isDouble() || o.value(f).isNull()) << f.toStdString();
                }
            }
        }
    }
    // edt_context is a single object and not a list of rows, so the loop above cannot cover it.
    EXPECT_TRUE(data.value("edt_context").toObject().value("annee_scolaire_id").isDouble());
    // Whole-day marks carry no slot; the canteen payload has its three fields.
    EXPECT_FALSE(section(p, "attendances").at(0).toObject().contains("creneau_id"));
    const QJsonObject canteen = section(p, "offline_records").at(0).toObject().value("payload").toObject();
    for (const char* f : {"date_repas", "menu", "a_mange"})
        EXPECT_TRUE(canteen.contains(f)) << f;
}

TEST_F(SyncTest, EachTokenSeesAndWritesOnlyItsOwnSchool) {
    const QJsonObject pa = pull(m_a);
    const QJsonObject pb = pull(m_b);
    // The sections compared are those whose rows have an id of their own; balances and attendances
    // name a student instead.
    for (const char* name : {"classes", "students", "employees", "schedules", "deadlines", "events"}) {
        SCOPED_TRACE(name);
        const QSet<QString> a = ids(section(pa, name));
        const QSet<QString> b = ids(section(pb, name));
        // An empty set intersects nothing, so both sides must have rows for the last check to mean
        // something.
        EXPECT_FALSE(a.isEmpty());
        EXPECT_FALSE(b.isEmpty());
        EXPECT_FALSE(a.intersects(b));
    }
    EXPECT_NE(pa.value("data").toObject().value("edt_context").toObject().value("annee_scolaire_id"),
              pb.value("data").toObject().value("edt_context").toObject().value("annee_scolaire_id"));

    // School B's token naming a student and a class of school A is refused.
    const auto [student, cls] = firstStudent(pa);
    // The ids are real and the change is well formed. It would be a normal mark if school A's
    // terminal sent it.
    const QJsonArray batch = {
        change("b-writes-a", "attendance", "MARK_ATTENDANCE", QString::number(student),
               {{"date", "2026-11-20"}, {"classe_id", QString::number(cls)}, {"statut", "absent"}})};
    const HttpResult r = m_http->post("/api/v1/desktop/sync/push", batch, m_b);
    EXPECT_EQ(r.status, 422);
    // The message names the refused change by its client id, so a terminal can find it in its
    // queue.
    EXPECT_TRUE(r.message().contains("b-writes-a"));
    EXPECT_TRUE(mutations(*m_http).isEmpty());
}

TEST_F(SyncTest, SameBatchSentThreeTimesIsAppliedOnce) {
    const QJsonObject before = pull(m_a);
    const auto [student, cls] = firstStudent(before);
    const int studentsBefore = section(before, "students").size();
    const QString localId = QStringLiteral("5b0c7a4e-1f1e-4d3a-9a53-0c6f2d5e9b11");
    // The order counts: "m-create" comes first because "m-mark-new" refers to the student by the
    // local id which that creation brings in.
    const QJsonArray batch = {
        change("m-create", "student", "CREATE_STUDENT", localId,
               {{"first_name", "Awa"},
                {"last_name", "Kouyaté"},
                {"class_id", QString::number(cls)},
                {"statut_eleve", "NAFF"}},
               1),
        // Queued before the reconciliation, so it names the local id.
        change("m-mark-new", "attendance", "MARK_ATTENDANCE", localId,
               {{"date", "2026-11-20"}, {"classe_id", QString::number(cls)}, {"statut", "retard"}}, 2),
        change("m-mark-old", "attendance", "MARK_ATTENDANCE", QString::number(student),
               {{"date", "2026-11-20"}, {"classe_id", QString::number(cls)}, {"statut", "absent"}}, 3),
        change("m-grade", "grade", "UPDATE_GRADE", QString::number(student),
               {{"subject", "MATHEMATIQUES"}, {"score", 14}, {"max_score", 20}, {"date", "2026-11-20"}}, 4),
    };

    // Stays undefined until the first round fills it; rounds two and three must then give the same
    // id.
    QJsonValue serverId;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const HttpResult r = m_http->post("/api/v1/desktop/sync/push", batch, m_a);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        const QJsonObject results = r.json().value("mutation_results").toObject();
        // A replay has to answer for all four changes, just as the first push did. An empty result
        // for changes already applied would fail here.
        for (const char* cmid : {"m-create", "m-mark-new", "m-mark-old", "m-grade"})
            EXPECT_TRUE(results.contains(cmid)) << cmid;
        // The creation result gives the numeric id that stands for the local one from then on.
        const QJsonValue id = results.value("m-create").toObject().value("server_eleve_id");
        ASSERT_TRUE(id.isDouble());
        if (round == 0)
            serverId = id;
        EXPECT_EQ(id, serverId);
    }

    const QJsonArray applied = mutations(*m_http);
    // Three rounds of four changes are twelve sent, but only four may be listed.
    ASSERT_EQ(applied.size(), 4);
    for (const QJsonValue& m : applied) {
        EXPECT_EQ(m.toObject().value("times_applied").toInt(), 1);
        EXPECT_EQ(m.toObject().value("device_id").toString(), QStringLiteral("device-A"));
        // Changes carry their payload as JSON text, and the list shows it parsed as an object.
        EXPECT_TRUE(m.toObject().value("payload").isObject());
    }

    const QJsonObject after = pull(m_a);
    // One more student, not three.
    EXPECT_EQ(section(after, "students").size(), studentsBefore + 1);
    int marksForNew = 0;
    QString oldStatus;
    for (const QJsonValue& v : section(after, "attendances")) {
        const QJsonObject a = v.toObject();
        // The demo school has attendance marks of its own; the pushed ones are picked out by their
        // date.
        if (a.value("date").toString() != QLatin1String("2026-11-20"))
            continue;
        // The mark was sent under the local id, so finding it under the server's id shows that the
        // server translated it.
        if (a.value("student_id") == serverId) {
            ++marksForNew;
            EXPECT_EQ(a.value("statut").toString(), QStringLiteral("retard"));
        }
        // Keeps the status of the last matching row. It starts empty, so a missing mark fails the
        // comparison with "absent" below.
        if (qint64(a.value("student_id").toDouble()) == student)
            oldStatus = a.value("statut").toString();
    }
    EXPECT_EQ(marksForNew, 1);
    EXPECT_EQ(oldStatus, QStringLiteral("absent"));
    // A student created by a push also gets a balance row, found here by student_id.
    EXPECT_TRUE(ids(section(after, "balances"), "student_id").contains(QString::number(qint64(serverId.toDouble()))));
}

TEST_F(SyncTest, OneMalformedRowRefusesTheWholeRequest) {
    const QJsonObject p = pull(m_a);
    const auto [student, cls] = firstStudent(p);
    const QString sid = QString::number(student);
    // Two valid changes, an attendance mark and a creation, go ahead of every bad row. If a
    // refusal let them through, the comparisons at the end would show it.
    const QJsonObject good =
        change("ok-1", "attendance", "MARK_ATTENDANCE", sid,
               {{"date", "2026-11-19"}, {"classe_id", QString::number(cls)}, {"statut", "absent"}});
    const QJsonObject create =
        change("ok-2", "student", "CREATE_STUDENT", "local-x", {{"first_name", "Ali"}, {"last_name", "Sow"}});
    // A copy of the good change with its payload as a JSON object. It is refused because the
    // payload must be sent as text, whatever the object holds.
    QJsonObject payloadObject = good;
    payloadObject["client_mutation_id"] = "bad-payload-object";
    payloadObject["payload"] = QJsonObject{{"date", "2026-11-19"}};
    QJsonObject noId = good;
    // Without an id the refusal has nothing to name the row by, so the case expects its position
    // instead.
    noId.remove("client_mutation_id");

    struct Case {
        const char* name;
        QJsonValue row;
        const char* named; // text the refusal must contain
    };
    // Each bad row is sent third. A row with a client id is named by it; one without, or one that
    // is not an object, is named as "n°3", which counts from one.
    const Case cases[] = {
        {"payload not JSON",
         [&] {
             // The function is called on the spot, so that the case can alter a copy of the good
             // change within the table.
             QJsonObject o = good;
             o["client_mutation_id"] = "bad-json";
             o["payload"] = "{oops";
             return o;
         }(),
         "bad-json"},
        {"payload sent as an object", payloadObject, "bad-payload-object"},
        {"missing client_mutation_id", noId, "n°3"},
        {"unknown change type", change("bad-type", "attendance", "EXPLODE", sid, {}), "bad-type"},
        {"invalid date",
         change("bad-date", "attendance", "MARK_ATTENDANCE", sid,
                {{"date", "20/11/2026"}, {"statut", "absent"}}),
         "bad-date"},
        {"unknown status",
         change("bad-status", "attendance", "MARK_ATTENDANCE", sid,
                {{"date", "2026-11-19"}, {"statut", "malade"}}),
         "bad-status"},
        {"unknown student",
         change("bad-student", "attendance", "MARK_ATTENDANCE", "999999",
                {{"date", "2026-11-19"}, {"statut", "absent"}}),
         "bad-student"},
        {"student without name",
         change("bad-create", "student", "CREATE_STUDENT", "local-y", {{"first_name", ""}}), "bad-create"},
        {"assigned student without DESPS number",
         change("bad-aff", "student", "CREATE_STUDENT", "local-z",
                {{"first_name", "Ali"},
                 {"last_name", "SOW"},
                 {"statut_eleve", "AFF"},
                 {"matricule_desps", " "}}),
         "bad-aff"},
        {"row not an object", QJsonValue(42), "n°3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same two valid rows go out in every round under the same ids. That works because no
        // round may apply them.
        const HttpResult r = m_http->post("/api/v1/desktop/sync/push", QJsonArray{good, create, c.row}, m_a);
        EXPECT_EQ(r.status, 422);
        // The expected text is read as UTF-8 because "n°3" holds a character outside ASCII.
        EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.named))) << r.message().toStdString();
        // The index counts from zero, so the third row is 2 while the message says "n°3". A
        // missing index would read as 0 and fail.
        EXPECT_EQ(r.json().value("failed_mutation").toObject().value("index").toInt(), 2);
        EXPECT_TRUE(mutations(*m_http).isEmpty());
    }
    // Nothing of the refused requests reached the tables.
    const QJsonObject after = pull(m_a);
    EXPECT_EQ(section(after, "students").size(), section(p, "students").size());
    // Compares every row and its order, so a changed status in an existing mark shows as well as
    // an added row.
    EXPECT_EQ(section(after, "attendances"), section(p, "attendances"));

    // A body that is a JSON object and not a list of changes gets the same status, with a message
    // but no row to name.
    const HttpResult notList = m_http->post("/api/v1/desktop/sync/push", QJsonObject{{"a", 1}}, m_a);
    EXPECT_EQ(notList.status, 422);
    EXPECT_FALSE(notList.message().isEmpty());
}

TEST_F(SyncTest, RevokedTerminalIsRefusedOnPushAndToldOnPull) {
    const QJsonArray batch = {change("r-1", "annonce", "CREATE_ANNONCE", "a-1",
                                     {{"titre", "Réunion"}, {"contenu", "Salle B"}, {"type", "information"},
                                      {"audience", "tous"}, {"date_publication", "2026-11-20"}})};
    // The revocation names only the device; the account and its token are left as they are.
    ASSERT_EQ(m_http->post("/__control/revoke", QJsonObject{{"device_id", "device-A"}}).status, 200);

    const HttpResult push = m_http->post("/api/v1/desktop/sync/push", batch, m_a);
    EXPECT_EQ(push.status, 403);
    EXPECT_TRUE(push.message().contains(QStringLiteral("révoqué")));
    // The 403 comes before any change is applied, although the batch is valid, as the other
    // terminal's push shows below.
    EXPECT_TRUE(mutations(*m_http).isEmpty());

    // A revoked terminal still gets an answer to its pull. The status stands both at the top and
    // inside "data", and the students are left out.
    const QJsonObject p = pull(m_a);
    EXPECT_EQ(p.value("terminal_status").toString(), QStringLiteral("revoked"));
    EXPECT_EQ(p.value("data").toObject().value("terminal_status").toString(), QStringLiteral("revoked"));
    EXPECT_FALSE(p.value("data").toObject().contains("students"));

    // The same account on another terminal is not affected.
    const Headers other{m_a.token, "device-C"};
    // Same token, other device id: the server goes by the device sent with each request, not by
    // the token alone.
    EXPECT_EQ(m_http->post("/api/v1/desktop/sync/push", batch, other).status, 200);
    EXPECT_EQ(pull(other).value("terminal_status").toString(), QStringLiteral("active"));

    ASSERT_EQ(m_http->post("/__control/unrevoke", QJsonObject{{"device_id", "device-A"}}).status, 200);
    // Lifting the revocation takes effect at once, with the token from before; no new login is
    // needed.
    EXPECT_EQ(m_http->post("/api/v1/desktop/sync/push", batch, m_a).status, 200);
    EXPECT_EQ(pull(m_a).value("terminal_status").toString(), QStringLiteral("active"));
}

TEST_F(SyncTest, AQueuedFamilyFileIsRecordedWithItsPasswordsMasked) {
    // The last two arguments are the password and its confirmation, the same word here, so one
    // search can look for both.
    const QJsonArray batch = {
        change("pre-1", "preinscription", "CREATE_PREINSCRIPTION", "local-pre",
               familyFile("0799999999", "motdepasse", "motdepasse"))};
    ASSERT_EQ(m_http->post("/api/v1/desktop/sync/push", batch, m_a).status, 200);
    const QJsonArray applied = m_http->get("/__control/mutations").json().value("data").toArray();
    ASSERT_EQ(applied.size(), 1);
    const QJsonObject payload = applied.first().toObject().value("payload").toObject();
    // The keys stay and only their values are replaced, while other fields such as "nom" are
    // recorded as sent.
    EXPECT_EQ(payload.value("password").toString(), QStringLiteral("***"));
    EXPECT_EQ(payload.value("password_confirmation").toString(), QStringLiteral("***"));
    EXPECT_EQ(payload.value("nom").toString(), QStringLiteral("KONÉ"));
    // Searches the raw answer, so the password would also be found in a field that the checks
    // above do not look at.
    EXPECT_FALSE(m_http->get("/__control/mutations").body.contains("motdepasse"));
}

TEST_F(SyncTest, PulledTextKeepsEveryCharacterOfWhatWasPushed) {
    // Each of these characters is a risk in JSON text: quotes, a backslash, a line break, a tab,
    // the control character U+0001, a dash and an accent. The space after \x01 ends the escape; a
    // hex digit there would become part of it.
    const QString name = QStringLiteral("Ama \"la grande\" \\ N'Guessan\n\t\x01 — été");
    const QJsonArray batch = {change("esc-1", "student", "CREATE_STUDENT", "local-esc",
                                     {{"first_name", name}, {"last_name", "Yé"}})};
    const HttpResult r = m_http->post("/api/v1/desktop/sync/push", batch, m_a);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // An answer without this id leaves the value undefined. It then matches no pulled student, and
    // the test fails on "found".
    const QJsonValue id =
        r.json().value("mutation_results").toObject().value("esc-1").toObject().value("server_eleve_id");
    bool found = false;
    for (const QJsonValue& s : section(pull(m_a), "students")) {
        if (s.toObject().value("id") == id) {
            found = true;
            // Names are trimmed when created.
            EXPECT_EQ(s.toObject().value("first_name").toString(), name.trimmed());
        }
    }
    // Without this check the test would pass when the student is missing from the pull, as the
    // comparison would never run.
    EXPECT_TRUE(found);
}
