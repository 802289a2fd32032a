// The teaching changes: grades, logbook, exam results, class councils and
// seating plans are applied as pushed, and refused whole when a field is wrong.

#include "devserver/Sql.h"
#include "tests/devserver/Fixture.h"

#include <QDir>

using namespace devserver;
using namespace devserver::test;

namespace {

// A missing or mistyped section comes back as an empty array, because toObject() and toArray()
// fall back to empty values instead of failing. Callers that need rows must check the size
// themselves, as SetUp does for the students.
QJsonArray section(const QJsonObject& pullAnswer, const char* name) {
    return pullAnswer.value("data").toObject().value(name).toArray();
}

} // namespace

// SetUp signs in one terminal and picks the class of the first pulled student with the students of
// that class. The builders below give payloads the server accepts; the first test pushes them
// nearly as they are, the second spoils one value at a time.
class TeachingTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The device named at login is repeated in the headers, so later pushes and pulls speak
        // for the same terminal.
        m_h = {login("secretaire@demo.brevaro.test", "device-A"), "device-A"};
        ASSERT_FALSE(m_h.token.isEmpty());
        const QJsonObject p = pull(m_h);
        const QJsonArray students = section(p, "students");
        ASSERT_GE(students.size(), 3);
        // Ids arrive as JSON numbers, hence the detour through double. They are kept as qint64 for
        // comparing and turned into text for the payloads.
        m_class = qint64(students.at(0).toObject().value("class_id").toDouble());
        // Only students of m_class are kept, since the seating plan pushed for that class must
        // name its own students.
        for (const QJsonValue& v : students) {
            if (qint64(v.toObject().value("class_id").toDouble()) == m_class)
                m_students << QString::number(qint64(v.toObject().value("id").toDouble()));
        }
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // m_students.at(0) and at(1) without checking again.
        ASSERT_GE(m_students.size(), 2);
    }

    // The whole array travels in one request, which is the unit the server accepts or refuses.
    HttpResult push(const QJsonArray& rows) { return m_http->post("/api/v1/desktop/sync/push", rows, m_h); }

    // What the server stored, read from its own file.
    qint64 count(const char* sql, std::initializer_list<QVariant> values = {}) {
        // A connection is opened on the server's file at each call, so a count shows what was
        // stored and not merely what an answer claimed.
        Database db;
        db.open(QDir(m_dir.path()).filePath("devserver.sqlite"));
        // The result is a qint64: right for counts and for whole scores such as 15, but a fraction
        // such as 14.5 could not be checked this way.
        return db.scalar(sql, values);
    }

    // The student is not in the payload: a grade is addressed by the entity id of its change. The
    // score has to be a JSON number, and the text "12" is refused.
    QJsonObject grade(double score) const {
        return {{"subject", "MATHEMATIQUES"}, {"score", score}, {"max_score", 20}, {"date", "2026-11-20"}};
    }
    // The homework and its due date go together: setting devoir_a_faire to null while the date
    // stays gets the date refused.
    QJsonObject logbook() const {
        return {{"class_id", QString::number(m_class)},
                {"matiere", "Mathématiques"},
                {"date_cours", "2026-11-20"},
                {"titre_lecon", "Chapitre 3"},
                {"contenu_seance", "Rappel du cours"},
                {"devoir_a_faire", "Exercices 10 et 11"},
                {"date_limite_devoir", "2026-11-27"}};
    }
    // Unlike a grade, an exam result names its student in the payload, because its entity id is
    // the local id of the new record.
    QJsonObject exam() const {
        return {{"student_id", m_students.at(0)},
                {"type_examen", "bepc"},
                {"score", 14.5},
                {"mention", "bien"},
                {"date", "2026-11-20"}};
    }
    // The empty place and the null decision are deliberate: the first must be stored as an empty
    // text and the second as NULL.
    QJsonObject council() const {
        return {{"class_id", QString::number(m_class)},
                {"date_conseil", "2026-11-20"},
                {"heure_debut", "16:00"},
                {"lieu", ""},
                {"ordre_du_jour", "Bilan"},
                {"decision_generale", QJsonValue::Null},
                {"statut", "tenu"}};
    }
    // The map goes from "row-column", counted from 0, to a student id as text. The accepted seats
    // run from row 0 to 4 and column 0 to 5: "4-5" passes, while "5-0" and "0-6" are refused.
    QJsonObject seating(const QJsonObject& map) const {
        return {{"class_id", QString::number(m_class)}, {"seating", map}};
    }

    Headers m_h;
    qint64 m_class = 0;
    // Ids as decimal text, the form the changes carry; the SQL checks turn them back with
    // toLongLong().
    QStringList m_students;
};

TEST_F(TeachingTest, GoodChangesOfTheFiveKindsAreApplied) {
    const QString s0 = m_students.at(0);
    const QString s1 = m_students.at(1);
    const QString cls = QString::number(m_class);
    // The demo's term of marks is already there: none of them on this day.
    const qint64 gradesBefore = count("SELECT COUNT(*) FROM grades WHERE student_id = ?1", {s0.toLongLong()});
    // One request mixes the five kinds. New records carry a local id such as "local-c1" as entity
    // id, whereas the grades use the student's id and the seating plan the class's id.
    const HttpResult r = push(QJsonArray{
        change("g1", "grade", "UPDATE_GRADE", s0, grade(1)),
        change("g2", "grade", "UPDATE_GRADE", s0, grade(15)),
        change("c1", "cahier_texte", "CREATE_CAHIER_TEXTE", "local-c1", logbook()),
        change("e1", "exam_result", "CREATE_EXAM_RESULT", "local-e1", exam()),
        change("k1", "conseil_classe", "CREATE_CONSEIL_CLASSE", "local-k1", council()),
        // s0 named twice: the last seat (row 1, column 2) is kept; an emptied seat is sent as "".
        change("p1", "class_seating", "SAVE_CLASS_SEATING", cls,
               seating({{"0-0", s0}, {"0-1", ""}, {"1-2", s0}, {"4-5", s1}})),
    });
    // Fatal, because every check below would fail for the same reason; the body is printed to show
    // what the server objected to.
    ASSERT_EQ(r.status, 200) << r.body.toStdString();

    // Grades are upserted in push order: one row, the last score.
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades WHERE student_id = ?1", {s0.toLongLong()}),
              gradesBefore + 1);
    // Student, subject and date pick out the mark. Scores 1 and then 15 were pushed for the same
    // three, so reading 15 shows that the second change overwrote the first.
    EXPECT_EQ(count("SELECT score FROM grades WHERE student_id = ?1 AND subject = 'MATHEMATIQUES' AND "
                    "date = '2026-11-20'",
                    {s0.toLongLong()}),
              15);
    // Matching the local id and a field value together makes a count of 1 prove two things: the
    // record was stored once, and the value reached its column.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cahier_texte WHERE local_id = 'local-c1' AND "
                    "date_limite_devoir = '2026-11-27'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM exam_results WHERE local_id = 'local-e1' AND mention = 'bien'"), 1);
    // SQL keeps '' and NULL apart, so this fails if the empty place became NULL or the null
    // decision became an empty text.
    EXPECT_EQ(count("SELECT COUNT(*) FROM conseils_classe WHERE local_id = 'local-k1' AND lieu = '' AND "
                    "heure_debut = '16:00' AND decision_generale IS NULL"),
              1);

    // The plan replaces the class's seats, and the next pull carries it.
    QList<QJsonObject> seats;
    // The section can hold the seats of several classes, so only those of m_class are gathered, in
    // the order of the pull.
    for (const QJsonValue& v : section(pull(m_h), "class_seating")) {
        if (qint64(v.toObject().value("class_id").toDouble()) == m_class)
            seats << v.toObject();
    }
    // Four map entries leave two seats: "0-0" gives way to "1-2" for s0, "0-1" is empty and makes
    // no row, and "4-5" holds s1.
    ASSERT_EQ(seats.size(), 2);
    // The checks by index rely on the pull's order, with the seat in row 1 ahead of the one in row
    // 4.
    EXPECT_EQ(qint64(seats[0].value("student_id").toDouble()), s0.toLongLong());
    EXPECT_EQ(seats[0].value("row_num").toInt(), 1);
    EXPECT_EQ(seats[0].value("col_num").toInt(), 2);
    EXPECT_EQ(qint64(seats[1].value("student_id").toDouble()), s1.toLongLong());
    EXPECT_EQ(seats[1].value("row_num").toInt(), 4);
    EXPECT_EQ(seats[1].value("col_num").toInt(), 5);
}

TEST_F(TeachingTest, ABadFieldRefusesTheRequestNamingRowAndField) {
    const QString s0 = m_students.at(0);
    const QString cls = QString::number(m_class);
    // The object is taken by value, so replacing a key changes a copy and each case starts again
    // from a valid payload.
    auto with = [](QJsonObject o, const char* key, const QJsonValue& v) {
        o[key] = v;
        return o;
    };
    // The field is the text the refusal must contain. Often it is the payload key, but an unknown
    // graded student is reported as "élève", a wrong class of a plan as "entity_id", and a bad
    // seat by its own key, such as "5-0".
    struct Case {
        const char* name;
        QJsonObject row;
        const char* field;
    };
    // Each case differs from an accepted change in one respect, so the refusal can be pinned on
    // it. Some sit just past a limit: 20.25 against a maximum of 20, or " Bila ", six characters
    // long but four once trimmed, where the five of "Bilan" are accepted.
    const Case cases[] = {
        {"grade of an unknown student", change("b", "grade", "UPDATE_GRADE", "999999", grade(12)), "élève"},
        {"grade subject", change("b", "grade", "UPDATE_GRADE", s0, with(grade(12), "subject", "EPS")), "subject"},
        {"grade above 20", change("b", "grade", "UPDATE_GRADE", s0, grade(20.25)), "score"},
        {"grade below 0", change("b", "grade", "UPDATE_GRADE", s0, grade(-1)), "score"},
        {"grade score as text", change("b", "grade", "UPDATE_GRADE", s0, with(grade(12), "score", "12")), "score"},
        {"grade max_score", change("b", "grade", "UPDATE_GRADE", s0, with(grade(12), "max_score", 10)),
         "max_score"},
        {"grade date", change("b", "grade", "UPDATE_GRADE", s0, with(grade(12), "date", "20/11/2026")), "date"},
        {"logbook class", change("b", "cahier_texte", "CREATE_CAHIER_TEXTE", "l", with(logbook(), "class_id", "999999")),
         "class_id"},
        {"logbook subject", change("b", "cahier_texte", "CREATE_CAHIER_TEXTE", "l", with(logbook(), "matiere", "Latin")),
         "matiere"},
        {"logbook blank title",
         change("b", "cahier_texte", "CREATE_CAHIER_TEXTE", "l", with(logbook(), "titre_lecon", "  ")), "titre_lecon"},
        {"logbook blank content",
         change("b", "cahier_texte", "CREATE_CAHIER_TEXTE", "l", with(logbook(), "contenu_seance", "")),
         "contenu_seance"},
        {"logbook due date without homework",
         change("b", "cahier_texte", "CREATE_CAHIER_TEXTE", "l", with(logbook(), "devoir_a_faire", QJsonValue::Null)),
         "date_limite_devoir"},
        {"logbook due date not a date",
         change("b", "cahier_texte", "CREATE_CAHIER_TEXTE", "l", with(logbook(), "date_limite_devoir", "demain")),
         "date_limite_devoir"},
        {"exam student", change("b", "exam_result", "CREATE_EXAM_RESULT", "e", with(exam(), "student_id", "999999")),
         "student_id"},
        {"exam type", change("b", "exam_result", "CREATE_EXAM_RESULT", "e", with(exam(), "type_examen", "cap")),
         "type_examen"},
        {"exam score", change("b", "exam_result", "CREATE_EXAM_RESULT", "e", with(exam(), "score", 21)), "score"},
        {"exam mention", change("b", "exam_result", "CREATE_EXAM_RESULT", "e", with(exam(), "mention", "genial")),
         "mention"},
        {"exam date", change("b", "exam_result", "CREATE_EXAM_RESULT", "e", with(exam(), "date", "")), "date"},
        {"council class",
         change("b", "conseil_classe", "CREATE_CONSEIL_CLASSE", "k", with(council(), "class_id", QJsonValue::Null)),
         "class_id"},
        {"council time",
         change("b", "conseil_classe", "CREATE_CONSEIL_CLASSE", "k", with(council(), "heure_debut", "25:00")),
         "heure_debut"},
        {"council agenda of four characters",
         change("b", "conseil_classe", "CREATE_CONSEIL_CLASSE", "k", with(council(), "ordre_du_jour", " Bila ")),
         "ordre_du_jour"},
        {"council status",
         change("b", "conseil_classe", "CREATE_CONSEIL_CLASSE", "k", with(council(), "statut", "prevu")), "statut"},
        {"seating of another class",
         change("b", "class_seating", "SAVE_CLASS_SEATING", "999999", seating({{"0-0", s0}})), "entity_id"},
        {"seat past row 5",
         change("b", "class_seating", "SAVE_CLASS_SEATING", cls, seating({{"5-0", s0}})), "5-0"},
        {"seat past column 6",
         change("b", "class_seating", "SAVE_CLASS_SEATING", cls, seating({{"0-6", s0}})), "0-6"},
        {"seat of an unknown student",
         change("b", "class_seating", "SAVE_CLASS_SEATING", cls, seating({{"1-1", "999999"}})), "1-1"},
    };
    // This valid mark opens every request. If a refusal kept it, the count of grades would rise,
    // as the student has no mark on that day yet.
    const QJsonObject good = change("good", "grade", "UPDATE_GRADE", s0, grade(11));
    const qint64 seatsBefore = count("SELECT COUNT(*) FROM seating");
    const qint64 gradesBefore = count("SELECT COUNT(*) FROM grades");
    // The checks in the loop are not fatal, so one run reports every failing case, and the trace
    // adds the case's name to each failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = push(QJsonArray{good, c.row});
        EXPECT_EQ(r.status, 422);
        // Rows are numbered from 1 in the message: the bad change has index 1 in the array and is
        // reported as n°2.
        EXPECT_TRUE(r.message().contains(QStringLiteral("n°2"))) << r.message().toStdString();
        EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.field))) << r.message().toStdString();
    }
    // Nothing of the refused requests was kept, not even their good first row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM grades"), gradesBefore);
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cahier_texte") + count("SELECT COUNT(*) FROM exam_results") +
                  count("SELECT COUNT(*) FROM conseils_classe"),
              0);
    // Compared with the count at the start and not with 0, so the check holds whether or not the
    // demo data already has seats.
    EXPECT_EQ(count("SELECT COUNT(*) FROM seating"), seatsBefore);
}
