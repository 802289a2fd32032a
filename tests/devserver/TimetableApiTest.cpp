// Timetable changes on the reference server: strict validation, records
// created on a terminal pulled back under the terminal's id, and changes of
// two terminals that converge instead of being refused.

#include "tests/devserver/Fixture.h"

using namespace devserver;
using namespace devserver::test;

namespace {

// A section that is absent gives an empty array. Through rowWithId it then becomes an empty
// object, so a lookup fails on its expected value and not on a crash.
QJsonArray section(const QJsonObject& pullAnswer, const char* name) {
    return pullAnswer.value("data").toObject().value(name).toArray();
}

// Returns the first row whose key equals the id, or an empty object when there is none, which the
// tests use to show that a record is gone. The comparison includes the JSON type: the text "5"
// does not match the number 5.
QJsonObject rowWithId(const QJsonArray& rows, const QJsonValue& id, const char* key = "id") {
    for (const QJsonValue& v : rows)
        if (v.toObject().value(key) == id)
            return v.toObject();
    return {};
}

// Two terminals are signed in to the same account. The first one's pull supplies existing ids for
// the payloads, so a test can break one reference and know that the others are good.
class TimetableApiTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        m_a = {login("secretaire@demo.brevaro.test", "device-A"), "device-A"};
        m_b = {login("secretaire@demo.brevaro.test", "device-B"), "device-B"};
        const QJsonObject p = pull(m_a);
        // The ids stay QJsonValue, so they go back to the server with the JSON type they came
        // with, be it number or text, and can be compared directly with later pulls.
        m_class = section(p, "classes").at(0).toObject().value("id");
        m_subject = section(p, "schedule_matieres").at(0).toObject().value("id");
        m_teacher = section(p, "schedule_enseignants").at(0).toObject().value("id");
        m_slot = section(p, "schedule_creneaux").at(0).toObject().value("id");
        m_room = section(p, "schedule_salles").at(0).toObject().value("id");
        // The school year comes from the edt_context object and not from an array of rows, so
        // section() cannot read it.
        m_year = p.value("data").toObject().value("edt_context").toObject().value("annee_scolaire_id");
        m_student = section(p, "students").at(0).toObject();
        // A missing key gives an undefined value, for which isDouble() is false, so a pull without
        // the year stops the test here instead of spoiling each session payload.
        ASSERT_TRUE(m_year.isDouble());
    }
    // The headers are a parameter because they decide which of the two terminals is speaking.
    HttpResult push(const Headers& h, const QJsonArray& batch) {
        return m_http->post("/api/v1/desktop/sync/push", batch, h);
    }
    // Slot and room are left to the caller, who may pass ids from the demo data or ids just made
    // on a terminal. A null room is accepted and means a session without one.
    QJsonObject session(const QJsonValue& slot, const QJsonValue& room) const {
        return {{"annee_scolaire_id", m_year}, {"jour", "mardi"},  {"classe_id", m_class},
                {"matiere_id", m_subject},     {"enseignant_id", m_teacher}, {"creneau_id", slot},
                {"salle_id", room}};
    }
    Headers m_a, m_b;
    QJsonValue m_class, m_subject, m_teacher, m_slot, m_room, m_year;
    QJsonObject m_student;
};

TEST_F(TimetableApiTest, InvalidChangesAreRefusedWholeAndApplyNothing) {
    // A session the server would accept, without a room; the cases below replace one of its
    // references or its day.
    const QJsonObject good = session(m_slot, QJsonValue::Null);
    // Works on a copy, and insert() replaces the value of an existing key, so good and slot stay
    // valid for the following cases.
    const auto with = [](QJsonObject p, const char* key, const QJsonValue& v) {
        p.insert(key, v);
        return p;
    };
    // A valid slot from 17:00 to 18:00. The case "end before start" only moves the end to 16:00,
    // which puts it before the unchanged start.
    const QJsonObject slot{{"libelle", "Soir"}, {"heure_debut", "17:00"}, {"heure_fin", "18:00"}, {"type", "cours"}};
    struct Case {
        const char* what;
        const char* type;
        const char* action;
        QJsonObject payload;
    };
    // Every reference of a session is tried with an id that does not exist, then the formats,
    // blank labels and closed lists of the other kinds. The label "  " shows that spaces alone
    // count as blank.
    const QList<Case> cases{
        {"Sunday", "schedule_seance", "CREATE_SEANCE", with(good, "jour", "dimanche")},
        {"unknown class", "schedule_seance", "CREATE_SEANCE", with(good, "classe_id", 999999)},
        {"unknown subject", "schedule_seance", "UPDATE_SEANCE", with(good, "matiere_id", 999999)},
        {"unknown teacher", "schedule_seance", "CREATE_SEANCE", with(good, "enseignant_id", 999999)},
        {"unknown slot", "schedule_seance", "CREATE_SEANCE", with(good, "creneau_id", "pas-un-creneau")},
        {"unknown room", "schedule_seance", "CREATE_SEANCE", with(good, "salle_id", 999999)},
        {"unknown year", "schedule_seance", "CREATE_SEANCE", with(good, "annee_scolaire_id", 999999)},
        {"bad time", "schedule_creneau", "CREATE_CRENEAU", with(slot, "heure_debut", "8h")},
        {"end before start", "schedule_creneau", "CREATE_CRENEAU", with(slot, "heure_fin", "16:00")},
        {"blank label", "schedule_creneau", "CREATE_CRENEAU", with(slot, "libelle", "  ")},
        {"slot kind", "schedule_creneau", "CREATE_CRENEAU", with(slot, "type", "recre")},
        {"blank room name", "schedule_salle", "CREATE_SALLE", {{"nom", ""}, {"type", "classe"}}},
        {"room kind", "schedule_salle", "CREATE_SALLE", {{"nom", "B2"}, {"type", "gymnase"}}},
        {"no items", "schedule_plage", "UPDATE_CLASSE_PLAGES", {{"items", QJsonArray{}}}},
        {"layout mode", "schedule_plage", "UPDATE_CLASSE_PLAGES",
         {{"items", QJsonArray{QJsonObject{{"classe_id", m_class}, {"mode", "soir"}}}}}},
    };
    // Taken before any push, as the reference for the comparison after the loop.
    const QJsonObject before = pull(m_a).value("data").toObject();
    for (const Case& c : cases) {
        // A valid room precedes the bad change, so a server that applied rows one by one without
        // undoing them would leave a room B1 behind. The case's name makes the change ids differ
        // from one case to the next.
        const QJsonArray batch{change("ok-" + QString::fromLatin1(c.what), "schedule_salle", "CREATE_SALLE",
                                      "room-ok", {{"nom", "B1"}, {"type", "classe"}}, 1),
                               change("bad-" + QString::fromLatin1(c.what), c.type, c.action, "x-1", c.payload, 2)};
        const HttpResult r = push(m_a, batch);
        EXPECT_EQ(r.status, 422) << c.what;
        // The message has to blame the second row, counted from 1, and not the valid room in front
        // of it.
        EXPECT_TRUE(r.json().value("message").toString().startsWith(QStringLiteral("Modification n°2"))) << c.what;
    }
    // Whole sections are compared, so an extra room, a missing session or any altered field in
    // them makes the test fail.
    EXPECT_EQ(pull(m_a).value("data").toObject().value("schedule_salles"), before.value("schedule_salles"));
    EXPECT_EQ(pull(m_a).value("data").toObject().value("schedules"), before.value("schedules"));
}

TEST_F(TimetableApiTest, RecordsMadeOnATerminalComeBackUnderItsIdsOnceEvenSentThrice) {
    // These ids are chosen by the terminal. The server has to give them back unchanged, since the
    // lookups below find the records by them.
    const QString slot = "c0ffee00-0000-4000-8000-000000000001";
    const QString room = "c0ffee00-0000-4000-8000-000000000002";
    const QString lesson = "c0ffee00-0000-4000-8000-000000000003";
    // The slot and the room come before the lesson and the mark that refer to them. The last two
    // changes mark the same student on the same day, once for the slot and once without a slot,
    // and both must survive side by side.
    const QJsonArray batch{
        change("t-slot", "schedule_creneau", "CREATE_CRENEAU", slot,
               {{"libelle", "Soir"}, {"heure_debut", "17:00"}, {"heure_fin", "18:00"}, {"type", "etude"}}, 1),
        change("t-room", "schedule_salle", "CREATE_SALLE", room, {{"nom", "Préau"}, {"type", "classe"}}, 2),
        change("t-lesson", "schedule_seance", "CREATE_SEANCE", lesson, session(slot, room), 3),
        change("t-mark", "attendance", "MARK_ATTENDANCE", m_student.value("id"),
               {{"date", "2026-11-24"}, {"classe_id", m_student.value("class_id")}, {"creneau_id", slot},
                {"statut", "absent"}}, 4),
        change("t-day", "attendance", "MARK_ATTENDANCE", m_student.value("id"),
               {{"date", "2026-11-24"}, {"classe_id", m_student.value("class_id")}, {"statut", "present"}}, 5),
    };
    // The same batch with the same change ids is sent three times, as a terminal may do when an
    // answer is lost. Each round must be accepted, and the repeats must add nothing.
    for (int round = 0; round < 3; ++round)
        ASSERT_EQ(push(m_a, batch).status, 200) << round;

    // Read from the other terminal, to show that the records are shared and not just echoed to
    // their sender.
    const QJsonObject p = pull(m_b);
    EXPECT_EQ(rowWithId(section(p, "schedule_creneaux"), slot).value("libelle").toString(), QStringLiteral("Soir"));
    EXPECT_EQ(rowWithId(section(p, "schedule_salles"), room).value("nom").toString(), QStringLiteral("Préau"));
    const QJsonObject pulled = rowWithId(section(p, "schedules"), lesson);
    EXPECT_EQ(pulled.value("creneau_id").toString(), slot);
    EXPECT_EQ(pulled.value("salle_id").toString(), room);
    // The session's payload has no time at all: 17:00 comes from the slot it refers to.
    EXPECT_EQ(pulled.value("start_time").toString(), QStringLiteral("17:00"));
    // Counts the sessions starting at 17:00, each comparison adding 0 or 1. It works as a count of
    // copies because no other session is expected at that time.
    int copies = 0;
    QStringList marks;
    for (const QJsonValue& v : section(p, "schedules"))
        copies += v.toObject().value("start_time") == QJsonValue("17:00");
    for (const QJsonValue& v : section(p, "attendances")) {
        const QJsonObject a = v.toObject();
        if (a.value("date") == QJsonValue("2026-11-24") && a.value("student_id") == m_student.value("id"))
            marks << a.value("creneau_id").toString(QStringLiteral("journee")) + ":" + a.value("statut").toString();
    }
    EXPECT_EQ(copies, 1);
    // Sorted so that the check does not depend on the order of the pull; the slot's id starts with
    // "c" and so comes before "journee". Exactly two entries show that the repeats made no
    // duplicates and that neither mark replaced the other.
    marks.sort();
    EXPECT_EQ(marks, (QStringList{slot + ":absent", "journee:present"}));
}

// The first terminal's requests are finished before the second one speaks, so the second works
// from an outdated view: it edits a deleted session and marks attendance on a deleted slot.
TEST_F(TimetableApiTest, TwoTerminalsConvergeWithoutARefusal) {
    const QString lesson = "c0ffee00-0000-4000-8000-00000000000a";
    // The lesson must exist first, so that one terminal has something to delete and the other
    // something to edit.
    ASSERT_EQ(push(m_a, {change("a-0", "schedule_seance", "CREATE_SEANCE", lesson, session(m_slot, m_room), 1)}).status,
              200);
    // Both deactivate the same room; one deletes the session the other edits;
    // one deletes a slot the other's teacher marks.
    ASSERT_EQ(push(m_a, {change("a-1", "schedule_salle", "TOGGLE_SALLE", m_room, {{"active", false}}, 2),
                         change("a-2", "schedule_seance", "DELETE_SEANCE", lesson, {}, 3),
                         change("a-3", "schedule_creneau", "DELETE_CRENEAU", m_slot, {}, 4)})
                  .status,
              200);
    // No pull comes between the two terminals' changes. The new room at the end depends on none of
    // the deleted records and shows that the changes after the outdated ones are still applied.
    const HttpResult b = push(m_b, {change("b-1", "schedule_salle", "TOGGLE_SALLE", m_room, {{"active", false}}, 1),
                                    change("b-2", "schedule_seance", "UPDATE_SEANCE", lesson,
                                           session(m_slot, QJsonValue::Null), 2),
                                    change("b-3", "attendance", "MARK_ATTENDANCE", m_student.value("id"),
                                           {{"date", "2026-11-25"}, {"classe_id", m_student.value("class_id")},
                                            {"creneau_id", m_slot}, {"statut", "retard"}}, 3),
                                    change("b-4", "schedule_salle", "CREATE_SALLE", "room-b",
                                           {{"nom", "B4"}, {"type", "laboratoire"}}, 4)});
    ASSERT_EQ(b.status, 200) << b.body.toStdString();

    const QJsonObject p = pull(m_a);
    // Both switches carry the wanted state, so the second confirms it. If each had simply flipped
    // the room, two of them would have made it active again.
    EXPECT_EQ(rowWithId(section(p, "schedule_salles"), m_room).value("active"), QJsonValue(false));
    // The deletion wins: the later UPDATE_SEANCE is accepted but does not bring the session back.
    EXPECT_TRUE(rowWithId(section(p, "schedules"), lesson).isEmpty());
    EXPECT_TRUE(rowWithId(section(p, "schedule_creneaux"), m_slot).isEmpty());
    // The slot's other sessions keep it, with their times.
    bool slotStillUsed = false;
    // The lesson of this test is gone, so this relies on the demo data having other sessions on
    // the first slot.
    for (const QJsonValue& v : section(p, "schedules"))
        slotStillUsed = slotStillUsed || v.toObject().value("creneau_id") == m_slot;
    EXPECT_TRUE(slotStillUsed);
    // The late mark is kept with the id of its slot, although the slot itself is no longer listed.
    bool marked = false;
    for (const QJsonValue& v : section(p, "attendances"))
        marked = marked || (v.toObject().value("date") == QJsonValue("2026-11-25") &&
                            v.toObject().value("creneau_id") == m_slot);
    EXPECT_TRUE(marked);
    EXPECT_FALSE(rowWithId(section(p, "schedule_salles"), "room-b").isEmpty());
    // Without a state, a switch switches.
    ASSERT_EQ(push(m_a, {change("a-4", "schedule_salle", "TOGGLE_SALLE", m_room, {}, 5)}).status, 200);
    // The room was inactive, so a switch with an empty payload must make it active.
    EXPECT_EQ(rowWithId(section(pull(m_a), "schedule_salles"), m_room).value("active"), QJsonValue(true));
}

} // namespace
