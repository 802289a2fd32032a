// The generated demo schools: deterministic, complete, reused on restart.

#include "tests/devserver/Fixture.h"

#include <QFile>
#include <QSet>

using namespace devserver;
using namespace devserver::test;

namespace {

// Each test starts a development server on a temporary directory, signs in and pulls the school's
// data as one JSON answer, whose collections are then checked for counts, sets of values and
// references to one another. Two pulls are compared whole, after withoutTime has taken out
// server_time, so that just the school's content counts. The tests also start the server again on
// a directory already in use, to see what is read back rather than generated: the school, the
// issued token and the demo password.
QJsonObject withoutTime(QJsonObject pullAnswer) {
    pullAnswer.remove("server_time");
    return pullAnswer;
}

} // namespace

TEST_F(ServerTest, DemoSchoolHasWhatTheScreensNeed) {
    QTemporaryDir dir;
    startServer(testOptions(dir.path(), 400));
    const QJsonObject data =
        pull({login("directeur@demo.brevaro.test"), "device-A"}).value("data").toObject();

    // The 400 asked for and the pupil without relations.
    EXPECT_EQ(data.value("students").toArray().size(), 401);
    // Gathering into a set lets several classes share a level, while the exact comparison below
    // still fails on a missing level or an additional one.
    QSet<QString> levels;
    for (const QJsonValue& c : data.value("classes").toArray()) {
        levels.insert(c.toObject().value("niveau").toString());
        // toInt gives 0 for an absent or non-numeric field, so a class without the fee fails here
        // too.
        EXPECT_GT(c.toObject().value("frais_inscription").toInt(), 0);
        EXPECT_GT(c.toObject().value("scolarite_annuelle").toInt(), 0);
    }
    EXPECT_EQ(levels, (QSet<QString>{"6ème", "5ème", "4ème", "3ème", "2nde", "1ère", "Terminale"}));

    int negative = 0;
    const QJsonArray balances = data.value("balances").toArray();
    for (const QJsonValue& b : balances)
        negative += b.toObject().value("balance").toDouble() < 0 ? 1 : 0;
    // Both bounds use integer division: with 401 balances, 401 / 5 is 80 and 401 / 2 is 200, so 81
    // to 199 debtors pass.
    EXPECT_GT(negative, balances.size() / 5);
    EXPECT_LT(negative, balances.size() / 2);

    QSet<QString> statuses;
    for (const QJsonValue& d : data.value("deadlines").toArray())
        statuses.insert(d.toObject().value("status").toString());
    EXPECT_EQ(statuses, (QSet<QString>{"en_attente", "en_retard", "soldee"}));

    QSet<QString> roles;
    for (const QJsonValue& e : data.value("employees").toArray())
        roles.insert(e.toObject().value("role").toString());
    // Unlike the deadline statuses, roles are checked one by one, so the school may have others
    // besides these.
    for (const char* role : {"super_admin", "fondateur", "directeur", "directeur_adjoint", "gestionnaire",
                             "secretaire", "caissier", "caissiere", "comptable", "enseignant", "educateur"})
        EXPECT_TRUE(roles.contains(role)) << role;

    QSet<QString> slotKinds;
    for (const QJsonValue& s : data.value("schedule_creneaux").toArray())
        slotKinds.insert(s.toObject().value("type").toString());
    EXPECT_TRUE(slotKinds.contains("pause"));
    EXPECT_TRUE(slotKinds.contains("cours"));

    // Every class has its week, and no teacher is in two places at once.
    QSet<qint64> classesWithSessions;
    QSet<QString> teacherSlots;
    for (const QJsonValue& v : data.value("schedules").toArray()) {
        const QJsonObject s = v.toObject();
        classesWithSessions.insert(qint64(s.value("class_id").toDouble()));
        // The key joins teacher, day and slot, so a second session with the same three values is a
        // clash. An absent teacher id would read as 0 and clash in the same way.
        const QString key = QStringLiteral("%1/%2/%3")
                                .arg(s.value("enseignant_id").toInt())
                                .arg(s.value("day_of_week").toString())
                                .arg(s.value("creneau_id").toInt());
        EXPECT_FALSE(teacherSlots.contains(key)) << key.toStdString();
        teacherSlots.insert(key);
    }
    // Compares the number of distinct class ids met in the sessions with the number of classes.
    EXPECT_EQ(classesWithSessions.size(), data.value("classes").toArray().size());

    // A month of roll calls up to the reference day, whose own roll call is
    // taken in at least half the classes (the absent debtors the cash desk
    // follows may add others).
    QSet<QString> days;
    QSet<qint64> classesToday;
    for (const QJsonValue& a : data.value("attendances").toArray()) {
        days.insert(a.toObject().value("date").toString());
        if (a.toObject().value("date").toString() == kToday.toString(Qt::ISODate))
            classesToday.insert(qint64(a.toObject().value("class_id").toDouble()));
    }
    EXPECT_GE(days.size(), 20);
    // ISO dates sort as text in calendar order, so the greatest string is the latest day. A roll
    // call dated after kToday would fail here.
    EXPECT_EQ(*std::max_element(days.begin(), days.end()), kToday.toString(Qt::ISODate));
    const qsizetype classCount = data.value("classes").toArray().size();
    // Half is rounded up: with 7 classes at least 4 need a roll call, since (7 + 1) / 2 is 4.
    EXPECT_GE(classesToday.size(), (classCount + 1) / 2);

    // The demo teacher's week: two classes most days, lesson roll calls with
    // some lessons unmarked; sessions without a room, a subject without a
    // code and the four class layouts.
    {
        const HttpResult login = m_http->post(
            "/api/v1/auth/login",
            QJsonObject{{"login", "enseignant@demo.brevaro.test"}, {"password", kPassword}, {"device_name", "Poste"}},
            {{}, "device-T"});
        const QJsonValue teacher = login.json()
                                       .value("data").toObject()
                                       .value("profiles").toObject()
                                       .value("enseignant").toObject()
                                       .value("id");
        // The sessions below are matched against this id, so the test stops if the login answer
        // has no numeric one.
        ASSERT_TRUE(teacher.isDouble()) << login.body.toStdString();
        QMap<QString, QSet<qint64>> classesByDay;
        QSet<QString> lessons;
        int withoutRoom = 0;
        for (const QJsonValue& v : data.value("schedules").toArray()) {
            const QJsonObject s = v.toObject();
            // Counted before the teacher filter, so it covers the sessions of the whole school.
            // isNull is true for an explicit JSON null and false for an absent key.
            withoutRoom += s.value("salle_id").isNull();
            if (s.value("enseignant_id") != teacher)
                continue;
            classesByDay[s.value("day_of_week").toString()].insert(qint64(s.value("class_id").toDouble()));
            lessons.insert(QStringLiteral("%1/%2").arg(s.value("class_id").toInt()).arg(s.value("creneau_id").toInt()));
        }
        int busyDays = 0;
        for (const QSet<qint64>& c : classesByDay)
            busyDays += c.size() >= 2;
        EXPECT_GE(busyDays, 4);
        EXPECT_GT(withoutRoom, 0);
        // Records with a creneau_id belong to a lesson. The key is date and slot, so many pupils,
        // or two classes in the same slot, count once.
        QSet<QString> markedLessons;
        for (const QJsonValue& a : data.value("attendances").toArray())
            if (a.toObject().contains("creneau_id"))
                markedLessons.insert(a.toObject().value("date").toString() + '/' +
                                     QString::number(a.toObject().value("creneau_id").toInt()));
        EXPECT_GT(markedLessons.size(), 10);
        bool subjectWithoutCode = false;
        for (const QJsonValue& m : data.value("schedule_matieres").toArray())
            subjectWithoutCode = subjectWithoutCode || m.toObject().value("code").toString().isEmpty();
        EXPECT_TRUE(subjectWithoutCode);
        QSet<QString> modes;
        for (const QJsonValue& p : data.value("schedule_plages").toArray())
            modes.insert(p.toObject().value("mode").toString());
        EXPECT_EQ(modes, (QSet<QString>{"libre", "matin", "apres_midi", "aucun"}));
    }

    // The content of these collections is not compared; the name is streamed so that a failure
    // tells which one is empty.
    for (const char* name :
         {"events", "supplies", "preinscription_niveaux", "offline_records", "class_seating"})
        EXPECT_FALSE(data.value(name).toArray().isEmpty()) << name;
}

TEST_F(ServerTest, SameSeedGivesTheSameSchoolAndRestartReusesIt) {
    // These headers are kept for the last pull of the test, after other servers have been started.
    const Headers h{login("comptable@demo.brevaro.test"), "device-A"};
    const QJsonObject first = withoutTime(pull(h));

    QTemporaryDir other;
    startServer(testOptions(other.path()));
    const QJsonObject twin = withoutTime(pull({login("comptable@demo.brevaro.test"), "device-A"}));
    EXPECT_EQ(first, twin);

    ServerOptions differentSeed = testOptions(QTemporaryDir().path());
    QTemporaryDir third;
    // The directory whose path was given to testOptions ends with that statement, so dataDir must
    // be pointed at one that lives as long as the test.
    differentSeed.dataDir = third.path();
    differentSeed.seed = 8;
    startServer(differentSeed);
    EXPECT_NE(first, withoutTime(pull({login("comptable@demo.brevaro.test"), "device-A"})));

    // A restart on the first directory with other generation options keeps
    // the school, and the token issued before is still valid.
    ServerOptions again = testOptions(m_dir.path(), 5);
    again.seed = 99;
    startServer(again);
    // Uses the headers from the start without signing in again, which is what puts the old token
    // to the test.
    EXPECT_EQ(withoutTime(pull(h)), first);
}

TEST_F(ServerTest, GeneratedDemoPasswordIsKeptAndAChangedOneRehashesTheAccounts) {
    QTemporaryDir dir;
    ServerOptions o = testOptions(dir.path(), 5);
    // With no password given, the server has to make one and write it to its data directory.
    o.demoPassword.clear();
    startServer(o);
    const QString generated = m_server->demoPassword();
    EXPECT_GE(generated.size(), 12);
    QFile kept(dir.filePath("demo-password"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(kept.readAll()).trimmed(), generated);
    // The mask keeps two bits, read for the group and read for others; both must be off, whatever
    // the owner may do.
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions{});
    EXPECT_EQ(m_server->accounts().size(), 26);

    // Returns the status alone. m_http is looked up at each call, so the lambda can be used again
    // after every startServer.
    auto signIn = [&](const QString& pw) {
        return m_http
            ->post("/api/v1/auth/login",
                   QJsonObject{{"login", "directeur@demo.brevaro.test"}, {"password", pw}})
            .status;
    };
    EXPECT_EQ(signIn(generated), 200);

    // The options still hold an empty password, so the server must read the kept one instead of
    // making another.
    startServer(o);
    EXPECT_EQ(m_server->demoPassword(), generated);
    EXPECT_EQ(signIn(generated), 200);

    o.demoPassword = QStringLiteral("Autre-Passe");
    startServer(o);
    EXPECT_EQ(signIn("Autre-Passe"), 200);
    // The old password must stop working, which shows that the stored accounts were changed and
    // not just the reported password.
    EXPECT_EQ(signIn(generated), 401);
}
