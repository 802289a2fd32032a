// The calendar, notices, delegations and pupil-service changes a terminal pushes.

#include "tests/devserver/Fixture.h"

#include <QSet>

using namespace devserver::test;

namespace {

// A missing "data" object or section gives an empty array here, so a wrong name shows up as a
// count of 0 or an id of "0", not as a crash.
QJsonArray section(const QJsonObject& pullAnswer, const char* name) {
    return pullAnswer.value("data").toObject().value(name).toArray();
}

// Going through qint64 keeps large ids whole: QString::number on the double 1234567 would give
// "1.23457e+06". A missing or null value becomes "0".
QString idText(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString::number(qint64(v.toDouble()));
}

// Holds one logged-in terminal of the first school, plus ids from both schools. The ids of the
// first school go into the good payloads; the m_other ids are real records that this terminal must
// not be able to name.
class ServicesTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        m_a = {login("directeur@demo.brevaro.test", "device-A"), "device-A"};
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty token.
        ASSERT_FALSE(m_a.token.isEmpty());
        const QJsonObject p = pull(m_a);
        // The first row of each section is enough, but there must be one: at(0) of an empty
        // section is undefined and its id would read as "0".
        const QJsonObject s = section(p, "students").at(0).toObject();
        m_student = idText(s.value("id"));
        m_employee = idText(section(p, "employees").at(0).toObject().value("id"));
        m_supply = idText(section(p, "supplies").at(0).toObject().value("id"));
        // A student and a supply item of the other school.
        const Headers b{login("secretaire@baobab.demo.brevaro.test", "device-B"), "device-B"};
        // The second terminal is needed only to learn these ids; every push below goes out with
        // m_a.
        const QJsonObject pb = pull(b);
        m_otherStudent = idText(section(pb, "students").at(0).toObject().value("id"));
        m_otherEmployee = idText(section(pb, "employees").at(0).toObject().value("id"));
        m_otherSupply = idText(section(pb, "supplies").at(0).toObject().value("id"));
    }

    // The pointers refer to string literals, so copies of a Pair can be kept freely. A default
    // Pair has null pointers and an empty payload.
    struct Pair {
        const char* type;
        const char* action;
        QJsonObject payload;
    };
    // One good payload of each pair, as the screens write them.
    QList<Pair> goodPayloads() const {
        // The order matters: the first test numbers its record ids by position, so school_event
        // must stay first (uuid-1) and cantine_pointage fourth (uuid-4).
        return {
            {"school_event",
             "CREATE_SCHOOL_EVENT",
             {{"title", "Examen blanc"},
              {"type", "examen"},
              {"date_start", "2026-11-23"},
              {"date_end", "2026-11-27"},
              {"lieu", QJsonValue::Null},
              {"description", "Salles A et B"}}},
            {"annonce",
             "CREATE_ANNONCE",
             {{"titre", "Réunion"},
              {"contenu", "Ligne 1\nLigne 2"},
              {"type", "urgent"},
              {"audience", "parents"},
              {"date_publication", "2026-11-20"}}},
            {"delegation",
             "CREATE_DELEGATION",
             {{"employee_id", m_employee},
              {"type_delegation", "caisse"},
              {"date_debut", "2026-11-20"},
              {"date_fin", "2027-02-18"},
              {"motif", "Délégation fonctionnelle"}}},
            {"cantine_pointage",
             "RECORD_CANTINE_POINTAGE",
             {{"student_id", m_student}, {"date_repas", "2026-11-20"}, {"menu", ""}, {"a_mange", true}}},
            {"transport_pointage",
             "RECORD_TRANSPORT_POINTAGE",
             {{"student_id", m_student},
              {"ligne_bus", "Ligne 1 — Plateau / Cocody"},
              {"arret", ""},
              {"type_trajet", "soir"},
              {"date_trajet", "2026-11-20"},
              {"est_present", false}}},
            {"book_loan",
             "RECORD_BOOK_LOAN",
             {{"student_id", m_student},
              {"titre_livre", "Une si longue lettre"},
              {"code_isbn_ou_cote", "BIB-GEN"},
              {"date_emprunt", "2026-11-20"},
              {"date_retour_prevue", "2026-12-04"},
              {"statut", "en_cours"}}},
            {"supply_distribution",
             "DISTRIBUTE_SUPPLIES",
             {{"student_id", m_student},
              {"supply_id", m_supply},
              {"date_remise", "2026-11-20"},
              {"est_complet", true},
              {"remarque", QJsonValue::Null}}},
        };
    }
    int push(const QJsonArray& batch) { return m_http->post("/api/v1/desktop/sync/push", batch, m_a).status; }
    // Counts the rows of the control list of mutations, read without a token. The count covers all
    // pushes of the test, not just the last one.
    qint64 applied() { return m_http->get("/__control/mutations").json().value("data").toArray().size(); }

    Headers m_a;
    QString m_student, m_employee, m_supply, m_otherStudent, m_otherEmployee, m_otherSupply;
};

TEST_F(ServicesTest, EveryPairIsAppliedOnceAndEventsAndMealsComeBackUnderTheTerminalsIds) {
    QJsonArray batch;
    int n = 0;
    for (const Pair& p : goodPayloads()) {
        ++n;
        // The mutation id and the record id both come from the position n: the fourth pair is sent
        // as "m-4" for the record "uuid-4-0000-4000-8000-000000000000".
        batch.append(change(QStringLiteral("m-%1").arg(n), p.type, p.action,
                            QStringLiteral("uuid-%1-0000-4000-8000-000000000000").arg(n), p.payload, n));
        // A second hand-out of the same item is legitimate.
        if (QLatin1String(p.type) == QLatin1String("supply_distribution"))
            batch.append(change("m-again", p.type, p.action, "uuid-again", p.payload, ++n));
    }
    ASSERT_EQ(push(batch), 200);
    ASSERT_EQ(push(batch), 200); // the same batch again changes nothing
    // Seven pairs plus the repeated hand-out make 8. The hand-out counts twice because "m-again"
    // is a mutation id of its own; the second push reuses all eight ids and adds none.
    EXPECT_EQ(applied(), 8);

    const QJsonObject after = pull(m_a);
    int events = 0;
    for (const QJsonValue& e : section(after, "events"))
        events += e.toObject().value("id") == QJsonValue("uuid-1-0000-4000-8000-000000000000");
    // Two would mean that the replay added the event again, and zero that the server gave it
    // another id than the terminal's.
    EXPECT_EQ(events, 1);
    int meals = 0;
    // The section also holds marks that were not pushed here, so they are skipped by id before
    // anything is compared.
    for (const QJsonValue& r : section(after, "offline_records")) {
        const QJsonObject o = r.toObject();
        if (o.value("id") != QJsonValue("uuid-4-0000-4000-8000-000000000000"))
            continue;
        ++meals;
        EXPECT_EQ(idText(o.value("student_id")), m_student);
        // Compares JSON values, so a number 1 in place of true would fail.
        EXPECT_EQ(o.value("payload").toObject().value("a_mange"), QJsonValue(true));
    }
    EXPECT_EQ(meals, 1);
}

TEST_F(ServicesTest, BadPayloadsAreRefusedWith422AndChangeNothing) {
    struct Bad {
        const char* type;
        const char* key;
        QJsonValue value;
    };
    // Each row replaces one key of a good payload, so only that key can cause the refusal. The
    // date rows include well-formed dates in the wrong order: date_end 2026-11-01 lies before
    // date_start 2026-11-23, and the return date 2026-11-19 one day before the loan of 2026-11-20.
    const Bad bads[] = {
        {"school_event", "title", "  "},
        {"school_event", "type", "sortie"},
        {"school_event", "date_start", "20/11/2026"},
        {"school_event", "date_end", "2026-11-01"},
        {"school_event", "lieu", 3},
        {"annonce", "contenu", ""},
        {"annonce", "audience", "tout le monde"},
        {"annonce", "date_publication", QJsonValue::Null},
        {"delegation", "employee_id", "999999"},
        {"delegation", "type_delegation", "direction"},
        {"delegation", "date_fin", "2026-01-01"},
        {"delegation", "motif", " "},
        {"cantine_pointage", "student_id", "inconnu"},
        {"cantine_pointage", "a_mange", 1},
        {"cantine_pointage", "date_repas", "2026-13-01"},
        {"transport_pointage", "type_trajet", "midi"},
        {"transport_pointage", "est_present", "true"},
        {"transport_pointage", "ligne_bus", ""},
        {"book_loan", "titre_livre", ""},
        {"book_loan", "statut", "rendu"},
        {"book_loan", "date_retour_prevue", "2026-11-19"},
        {"supply_distribution", "supply_id", "999999"},
        {"supply_distribution", "est_complet", QJsonValue::Null},
    };
    const QList<Pair> goods = goodPayloads();
    // Returns a copy, so a caller can spoil its payload without touching the next case.
    const auto good = [&](const char* type) {
        for (const Pair& p : goods)
            if (QLatin1String(p.type) == QLatin1String(type))
                return p;
        return Pair{};
    };
    // A valid attendance mark goes ahead of the bad change. A count of 0 after the 422 shows that
    // the valid one was dropped too. The push must stay on the left of &&, since the count is read
    // after it. The count is never reset, so one accepted batch makes all later cases fail as
    // well.
    const auto refused = [&](const Pair& p, const QString& entityId) {
        const QJsonArray batch{change("ok-first", "attendance", "MARK_ATTENDANCE", m_student,
                                      {{"date", "2026-11-20"}, {"statut", "present"}}),
                               change("bad", p.type, p.action, entityId, p.payload, 2)};
        return push(batch) == 422 && applied() == 0;
    };
    for (const Bad& b : bads) {
        Pair p = good(b.type);
        p.payload.insert(b.key, b.value);
        EXPECT_TRUE(refused(p, "uuid-bad")) << b.type << " " << b.key;
    }
    // Another school's student, employee and supply item; a missing record id.
    Pair meal = good("cantine_pointage");
    // These ids exist, unlike "999999" above, so the refusal has to come from the school they
    // belong to.
    meal.payload.insert("student_id", m_otherStudent);
    EXPECT_TRUE(refused(meal, "uuid-bad"));
    Pair delegation = good("delegation");
    delegation.payload.insert("employee_id", m_otherEmployee);
    EXPECT_TRUE(refused(delegation, "uuid-bad"));
    Pair handOut = good("supply_distribution");
    handOut.payload.insert("supply_id", m_otherSupply);
    EXPECT_TRUE(refused(handOut, "uuid-bad"));
    // The payload is good here; only the record id is empty.
    EXPECT_TRUE(refused(good("book_loan"), ""));
}

TEST_F(ServicesTest, DemoSchoolHasTheCasesTheScreensShow) {
    const QJsonObject p = pull(m_a);
    QHash<QString, int> roles;
    for (const QJsonValue& e : section(p, "employees"))
        ++roles[e.toObject().value("role").toString()];
    // A missing or null role also reads as "", so exactly one employee of the demo school has no
    // role.
    EXPECT_EQ(roles.value(""), 1);
    EXPECT_GE(roles.value("secretaire"), 2);

    QSet<QString> withList;
    for (const QJsonValue& s : section(p, "supplies"))
        withList.insert(idText(s.toObject().value("class_id")));
    // The set holds each class once however many supplies it has, so a smaller set means at least
    // one class has no supply list.
    EXPECT_LT(withList.size(), section(p, "classes").size());

    int today = 0;
    // Both sides are ISO text such as "2026-11-20". A record without date_repas gives an undefined
    // value, which equals no string and is not counted.
    for (const QJsonValue& r : section(p, "offline_records"))
        today += r.toObject().value("payload").toObject().value("date_repas") ==
                 QJsonValue(kToday.toString(Qt::ISODate));
    EXPECT_GT(today, 0);
}

} // namespace
