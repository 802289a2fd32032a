// The direction's dashboards of the reference server: who may read them, what
// the demo puts in them, and how each change pushed by a terminal moves them.

#include "tests/devserver/Fixture.h"

#include <QMap>
#include <functional>

using namespace devserver;
using namespace devserver::test;

namespace {

// Compares the direction's three dashboards before and after changes are pushed through the
// terminals' sync endpoint. The fixture fetches the views, picks figures out of them by a
// slash-separated name and returns them as a map, so that two readings can be compared figure by
// figure. The main test first pulls a terminal's data to choose suitable pupils, then pushes one
// change at a time and checks both the figures that must move and those that must stay. The other
// tests check roles, limits and the demo's content.
const char* const kPilotage = "/api/v1/director/dashboard/pilotage";
const char* const kStrategie = "/api/v1/director/dashboard/strategique";
const char* const kPedagogie = "/api/v1/director/dashboard/pedagogie-suivi";

// The figures the table of changes watches, by "view/member/field"; a list
// entry is named by its class or subject, as in ".../resultats_par_classe/6ème A/classe/moyenne".
const QStringList kWatched = {
    "pilotage/tresorerie/paiements_jour",
    "pilotage/tresorerie/paiements_mois",
    "pilotage/tresorerie/caisse",
    "pilotage/tresorerie/banque",
    "pilotage/tresorerie/mobile_money",
    "pilotage/recouvrement/total_en_retard",
    "pilotage/discipline/absences_eleves_jour",
    "strategie/recouvrement/total_paye",
    "strategie/pedagogie/eleves_en_difficulte",
    "pedagogie/vue_generale/effectif_total",
    "pedagogie/eleves_en_difficulte/moins_de_10",
    "pedagogie/eleves_en_difficulte/moins_de_8",
};

// Follows the path one part at a time: in an object a part names a member, in a list it names a
// class or subject. With "resultats_par_classe", "6ème A", "classe", "moyenne", the second part
// picks the list entry and the last two go down into it. A part that is not found gives an empty
// value, which figures() turns into 0.
QJsonValue walk(QJsonValue at, const QStringList& path) {
    for (const QString& part : path) {
        if (at.isArray()) {
            QJsonValue found;
            for (const QJsonValue& entry : at.toArray()) {
                const QJsonObject o = entry.toObject();
                // An entry that has a class is matched by the name of the class, and any other
                // entry by the name of its subject.
                const QJsonObject named = o.value(o.contains("classe") ? "classe" : "matiere").toObject();
                if (named.value("nom").toString() == part)
                    found = entry;
            }
            at = found;
        } else {
            at = at.toObject().value(part);
        }
    }
    return at;
}

} // namespace

// Readings and pushes go through different sessions: the tests read as a member of the direction
// and push as a cash desk terminal, so the helpers take the headers as an argument.
class DashboardsTest : public ServerTest {
protected:
    // A refusal marks the test failed but still returns an object, so the figures looked up in it
    // would read as 0.
    QJsonObject view(const char* path, const Headers& h) {
        const HttpResult r = m_http->get(path, h);
        EXPECT_EQ(r.status, 200) << path << " " << r.body.toStdString();
        return r.json().value("data").toObject();
    }

    // Fetches the three views once per call, whatever the number of names, and reads all the
    // figures from those copies. The result is a plain map, so two readings can be compared as a
    // whole with EXPECT_EQ.
    QMap<QString, double> figures(const Headers& h, const QStringList& watched = kWatched) {
        const QJsonObject views[] = {view(kPilotage, h), view(kStrategie, h), view(kPedagogie, h)};
        QMap<QString, double> out;
        for (const QString& name : watched) {
            const QStringList part = name.split('/');
            // The first part of the name selects the view; any prefix other than the first two
            // falls to the third view.
            const int which = part[0] == "pilotage" ? 0 : part[0] == "strategie" ? 1 : 2;
            // The prefix is dropped before the walk: "pilotage/tresorerie/caisse" looks for
            // "tresorerie" and then "caisse" in the first view.
            out.insert(name, walk(views[which], part.mid(1)).toDouble());
        }
        return out;
    }

    // The first receipt number of an allocated book and the signature that goes with its receipts.
    struct Book {
        qint64 start = 0;
        QString signature;
    };
    // The status is not checked: a refused allocation gives number 0 and an empty signature, and
    // the failure only shows when a payment using them is pushed.
    Book allocate(const Headers& h) {
        const HttpResult r = m_http->post("/api/v1/desktop/finance/receipt-book/allocate", QJsonObject{}, h);
        const QJsonObject d = r.json().value("data").toObject();
        return {qint64(d.value("start_number").toDouble()), d.value("signature").toString()};
    }

    // Sends the change as a batch of one. ASSERT leaves only this method, so the calling test goes
    // on after a failed push, though it is marked as failed.
    void push(const Headers& h, const QJsonObject& row) {
        const HttpResult r = m_http->post("/api/v1/desktop/sync/push", QJsonArray{row}, h);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        // The status alone is not enough here: the answer must also report success.
        ASSERT_TRUE(r.json().value("success").toBool()) << r.body.toStdString();
    }

    // Builds a payment as a terminal sends it. The number and the signature must come from the
    // same allocated book, and the creation time falls on kToday so that the payment counts in the
    // day's figures.
    QJsonObject payment(const QString& cmid, qint64 student, qint64 number, const QString& signature,
                        qint64 amount, const QString& method) {
        return change(cmid, "payment", "CREATE_PAYMENT", QString::number(student),
                      {{"receipt_number", number}, {"signature", signature}, {"amount", amount},
                       {"method", method}, {"created_at", kToday.toString(Qt::ISODate) + "T08:30:00.000Z"}});
    }
};

// Tries each account on each of the three views, so a view with a different access rule than the
// others would show.
TEST_F(DashboardsTest, OnlyTheDirectionRolesReadThem) {
    for (const char* account : {"fondateur@demo.brevaro.test", "directeur@demo.brevaro.test",
                                "gestionnaire.mandataire@demo.brevaro.test", "super_admin@demo.brevaro.test"}) {
        const Headers h{login(account), "device-A"};
        for (const char* path : {kPilotage, kStrategie, kPedagogie})
            EXPECT_EQ(m_http->get(path, h).status, 200) << account << " " << path;
    }
    // These roles belong to the same school but not to its direction, and each view must refuse
    // them with the same message.
    for (const char* account : {"caissier@demo.brevaro.test", "enseignant@demo.brevaro.test",
                                "educateur@demo.brevaro.test"}) {
        const Headers h{login(account), "device-A"};
        for (const char* path : {kPilotage, kStrategie, kPedagogie}) {
            const HttpResult r = m_http->get(path, h);
            EXPECT_EQ(r.status, 403) << account << " " << path;
            EXPECT_EQ(r.json().value("message").toString(),
                      QStringLiteral("Accès réservé à la direction de l'établissement."));
        }
    }
}

TEST_F(DashboardsTest, TodaysInstructionsAndTheirLimit) {
    const Headers h{login("directeur@demo.brevaro.test"), "device-A"};
    // The limit of 5 is above the number of instructions, so all three come back; the limit of 2
    // further down cuts the list.
    const HttpResult ok = m_http->get("/api/v1/me/today?limit=5", h);
    ASSERT_EQ(ok.status, 200);
    const QJsonArray items = ok.json().value("data").toObject().value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    QSet<QString> keys;
    for (const QJsonValue& item : items) {
        keys.insert(item.toObject().value("item_key").toString());
        EXPECT_FALSE(item.toObject().value("titre").toString().isEmpty());
        EXPECT_FALSE(item.toObject().value("bureau").toString().isEmpty());
    }
    // The set drops duplicates: three instructions with two distinct keys mean that two of them
    // share a key.
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(m_http->get("/api/v1/me/today?limit=2", h).json().value("data").toObject().value("items").toArray().size(),
              2);
    // Takes the values just outside the range, 0 and 51, then text, a fraction and a negative
    // number; all get the same refusal.
    for (const char* limit : {"0", "51", "abc", "2.5", "-1"}) {
        const HttpResult r = m_http->get(QByteArray("/api/v1/me/today?limit=") + limit, h);
        EXPECT_EQ(r.status, 422) << limit;
        EXPECT_EQ(r.json().value("message").toString(),
                  QStringLiteral("Le paramètre limit doit être un entier entre 1 et 50."));
    }
}

// Checks that the lists have something to show, and pins a few single figures to the values in the
// demo data.
TEST_F(DashboardsTest, SchoolOnesDemoListsAreAllFilled) {
    const Headers h{login("fondateur@demo.brevaro.test"), "device-A"};
    const QJsonObject pilotage = view(kPilotage, h);
    EXPECT_FALSE(pilotage.value("alertes").toArray().isEmpty());
    EXPECT_FALSE(pilotage.value("actions_a_traiter").toArray().isEmpty());
    EXPECT_FALSE(pilotage.value("recouvrement").toObject().value("echeances_en_retard").toArray().isEmpty());
    EXPECT_FALSE(pilotage.value("depenses").toObject().value("par_categorie_mois").toArray().isEmpty());
    EXPECT_GT(pilotage.value("tresorerie").toObject().value("paiements_jour").toDouble(), 0);
    EXPECT_EQ(pilotage.value("tresorerie").toObject().value("paiements_annules_mois").toDouble(), 2);
    EXPECT_GE(pilotage.value("budget").toObject().value("lignes_en_depassement").toDouble(), 1);
    EXPECT_EQ(pilotage.value("communication").toObject().value("solde_sms").toDouble(), 420);
    EXPECT_GT(pilotage.value("discipline").toObject().value("absences_eleves_jour").toDouble(), 0);
    // Becomes true if at least one action other than "instructions_bureaux" has no mobile_screen,
    // so the demo keeps an example of an action without that member.
    bool withoutRoute = false;
    for (const QJsonValue& a : pilotage.value("actions_a_traiter").toArray())
        withoutRoute |= !a.toObject().contains("mobile_screen") && a.toObject().value("key") != "instructions_bureaux";
    EXPECT_TRUE(withoutRoute);

    const QJsonObject strategie = view(kStrategie, h);
    EXPECT_FALSE(strategie.value("recouvrement").toObject().value("top_debiteurs").toArray().isEmpty());
    EXPECT_FALSE(strategie.value("gouvernance_alertes").toObject().value("alertes_financieres").toArray().isEmpty());
    EXPECT_FALSE(strategie.value("pedagogie").toObject().value("moyennes_par_classe").toArray().isEmpty());

    const QJsonObject pedagogie = view(kPedagogie, h);
    EXPECT_FALSE(pedagogie.value("resultats_par_classe").toArray().isEmpty());
    EXPECT_FALSE(pedagogie.value("resultats_par_matiere").toArray().isEmpty());
    EXPECT_FALSE(pedagogie.value("eleves_en_difficulte").toObject().value("liste").toArray().isEmpty());
    EXPECT_FALSE(pedagogie.value("classes_examen").toObject().value("classes").toArray().isEmpty());
    EXPECT_EQ(pedagogie.value("professeurs").toObject().value("absences_enseignants_jour").toDouble(), 1);
    // At least one class must carry the difficulty flag; which one does not matter.
    bool weakClass = false;
    for (const QJsonValue& r : pedagogie.value("resultats_par_classe").toArray())
        weakClass |= r.toObject().value("classe").toObject().value("en_difficulte").toBool();
    EXPECT_TRUE(weakClass);

    // School 2 keeps no budget and is low on SMS.
    const Headers director2{login("directeur@baobab.demo.brevaro.test"), "device-A"};
    const QJsonObject pilotage2 = view(kPilotage, director2);
    // Without a budget the member is left out completely, rather than sent with zeros.
    EXPECT_FALSE(pilotage2.contains("budget"));
    EXPECT_EQ(pilotage2.value("communication").toObject().value("solde_sms").toDouble(), 35);
}

// Prepares a pupil for each kind of change, then runs a table in which each row pushes one change
// and lists the figures it moves. All other watched figures must stay the same, so a side effect
// on an unrelated figure fails the row.
TEST_F(DashboardsTest, EachPushedChangeMovesExactlyItsFigures) {
    const Headers reader{login("fondateur@demo.brevaro.test"), "device-A"};
    const Headers till{login("caissiere@demo.brevaro.test", "till-1"), "till-1"};
    // One book serves the three payments of the table, which take its first number and the two
    // after it.
    const Book book = allocate(till);
    // The pull is made once, before any push, and all the pupils below are chosen from this copy.
    const QJsonObject data = pull(till).value("data").toObject();
    const QJsonArray students = data.value("students").toArray();
    // A pupil with nothing left to pay up to today: a payment goes to a later instalment.
    QSet<qint64> behind;
    for (const QJsonValue& v : data.value("deadlines").toArray()) {
        const QJsonObject d = v.toObject();
        // An instalment due today counts as well, so the pupil chosen owes nothing up to and
        // including today. The dates are compared as text, which works for year-first dates.
        if (d.value("due_date").toString() <= kToday.toString(Qt::ISODate) &&
            d.value("paid_amount").toDouble() < d.value("amount").toDouble())
            behind.insert(qint64(d.value("student_id").toDouble()));
    }
    // 0 stands for "none found" and is caught by the assertion after the loop; the same pattern
    // serves for the unmarked pupil.
    qint64 upToDate = 0;
    for (const QJsonValue& st : students)
        if (!behind.contains(qint64(st.toObject().value("id").toDouble()))) {
            upToDate = qint64(st.toObject().value("id").toDouble());
            break;
        }
    ASSERT_NE(upToDate, 0);
    // The first overdue pupil of the pilotage's list, and all they owe.
    const QJsonObject first =
        view(kPilotage, reader).value("recouvrement").toObject().value("echeances_en_retard").toArray().at(0).toObject();
    const QString firstName = first.value("eleve").toObject().value("prenom").toString();
    const QString lastName = first.value("eleve").toObject().value("nom").toString();
    // The overdue entry is read by name here while a payment needs the pupil's id, so the id is
    // looked up among the pulled students.
    QList<qint64> namesakes;
    for (const QJsonValue& s : students)
        if (s.toObject().value("first_name") == firstName && s.toObject().value("last_name") == lastName)
            namesakes << qint64(s.toObject().value("id").toDouble());
    // Exactly one match is required: with two pupils of the same name the payment could go to the
    // wrong one.
    ASSERT_EQ(namesakes.size(), 1) << firstName.toStdString() << " " << lastName.toStdString();
    const qint64 debtor = namesakes.first();
    // Adds the unpaid part of each instalment due before today: one of 50000 with 20000 paid adds
    // 30000.
    qint64 owed = 0;
    for (const QJsonValue& v : data.value("deadlines").toArray()) {
        const QJsonObject d = v.toObject();
        // Strictly before today, unlike the check above: an instalment due today is not overdue
        // yet and must stay out of the sum, or the payment would exceed the overdue total.
        if (qint64(d.value("student_id").toDouble()) == debtor && d.value("due_date").toString() < kToday.toString(Qt::ISODate))
            owed += qint64(d.value("amount").toDouble() - d.value("paid_amount").toDouble());
    }
    ASSERT_GT(owed, 0);
    // Fetches the view again at each call, so the same check serves before the payment and after
    // it.
    auto listsDebtor = [&] {
        for (const QJsonValue& v :
             view(kPilotage, reader).value("recouvrement").toObject().value("echeances_en_retard").toArray())
            if (v.toObject().value("eleve").toObject().value("prenom") == firstName &&
                v.toObject().value("eleve").toObject().value("nom") == lastName)
                return true;
        return false;
    };
    // Without this check, the pupil's absence from the list at the end would prove nothing.
    ASSERT_TRUE(listsDebtor());
    // A pupil without a mark today, to be marked absent.
    QSet<qint64> markedToday;
    // Any mark for today excludes a pupil, whatever its status, so the absence pushed later is
    // that pupil's first of the day.
    for (const QJsonValue& v : data.value("attendances").toArray())
        if (v.toObject().value("date").toString() == kToday.toString(Qt::ISODate))
            markedToday.insert(qint64(v.toObject().value("student_id").toDouble()));
    qint64 unmarked = 0;
    for (const QJsonValue& s : students)
        if (!markedToday.contains(qint64(s.toObject().value("id").toDouble()))) {
            unmarked = qint64(s.toObject().value("id").toDouble());
            break;
        }
    ASSERT_NE(unmarked, 0);
    // Its class, where the new student goes too: its average is watched below.
    qint64 unmarkedClass = 0;
    for (const QJsonValue& s : students)
        if (qint64(s.toObject().value("id").toDouble()) == unmarked)
            unmarkedClass = qint64(s.toObject().value("class_id").toDouble());
    QString className;
    for (const QJsonValue& c : data.value("classes").toArray())
        if (qint64(c.toObject().value("id").toDouble()) == unmarkedClass)
            className = c.toObject().value("name").toString();
    // The name becomes part of a figure's path below; an empty one would match no class and read
    // as 0 both before and after.
    ASSERT_FALSE(className.isEmpty());
    const QStringList& watched = kWatched;
    const QString today = kToday.toString(Qt::ISODate);

    // One line of the table: a label for failure messages, the change to push, and by how much
    // each figure moves.
    struct Row {
        const char* name;
        QJsonObject change;
        QMap<QString, double> moves; // every other watched figure stays
    };
    // The order of the rows matters. The mark in the last one is given to the student created just
    // before it, named by the same local id, and the payments take successive receipt numbers. The
    // first two payments come from a pupil who is up to date, so they move the till but neither
    // the overdue total nor total_paye.
    const QList<Row> rows = {
        {"a cash payment today",
         payment("c-1", upToDate, book.start, book.signature, 15000, "ESPECES"),
         {{"pilotage/tresorerie/paiements_jour", 15000},
          {"pilotage/tresorerie/paiements_mois", 15000},
          {"pilotage/tresorerie/caisse", 15000}}},
        {"a mobile-money payment",
         payment("c-2", upToDate, book.start + 1, book.signature, 7000, "MOBILE_MONEY"),
         {{"pilotage/tresorerie/paiements_jour", 7000},
          {"pilotage/tresorerie/paiements_mois", 7000},
          {"pilotage/tresorerie/mobile_money", 7000}}},
        {"paying off an overdue pupil",
         payment("c-3", debtor, book.start + 2, book.signature, owed, "CHEQUE"),
         {{"pilotage/tresorerie/paiements_jour", double(owed)},
          {"pilotage/tresorerie/paiements_mois", double(owed)},
          {"pilotage/tresorerie/banque", double(owed)},
          {"pilotage/recouvrement/total_en_retard", -double(owed)},
          {"strategie/recouvrement/total_paye", double(owed)}}},
        {"an absence today",
         change("c-4", "attendance", "MARK_ATTENDANCE", QString::number(unmarked),
                {{"date", kToday.toString(Qt::ISODate)}, {"statut", "absent"}}),
         {{"pilotage/discipline/absences_eleves_jour", 1}}},
        {"a student created",
         change("c-5", "student", "CREATE_STUDENT", "local-eleve-1",
                {{"first_name", "Nouvel"}, {"last_name", "Élève"}, {"class_id", unmarkedClass}}),
         {{"pedagogie/vue_generale/effectif_total", 1}}},
        // The new student's first mark is their average: under 8.
        {"a low mark",
         change("c-6", "grade", "UPDATE_GRADE", "local-eleve-1",
                {{"subject", "MATHEMATIQUES"}, {"score", 3}, {"max_score", 20}, {"date", today}}),
         {{"strategie/pedagogie/eleves_en_difficulte", 1},
          {"pedagogie/eleves_en_difficulte/moins_de_10", 1},
          {"pedagogie/eleves_en_difficulte/moins_de_8", 1}}},
    };
    // Kept apart from the watched figures because only the direction of their move is checked: its
    // size depends on the marks already there.
    const QStringList averages = {"pedagogie/resultats_par_classe/" + className + "/classe/moyenne",
                                  "pedagogie/resultats_par_matiere/Mathématiques/matiere/moyenne",
                                  "pedagogie/vue_generale/moyenne_generale_ecole"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Read again for each row, so a row is measured from the state the previous rows left, not
        // from the start of the test.
        const QMap<QString, double> before = figures(reader, watched);
        const QMap<QString, double> averagesBefore = figures(reader, averages);
        push(till, row.change);
        const QMap<QString, double> after = figures(reader, watched);
        // A figure the row does not list has an expected move of 0, so adding a name to the
        // watched list extends the check to all the rows.
        for (const QString& name : watched)
            EXPECT_EQ(after[name] - before[name], row.moves.value(name, 0)) << name.toStdString();
        // Only the mark moves the averages, and it pulls them down.
        const QMap<QString, double> averagesAfter = figures(reader, averages);
        for (const QString& name : averages) {
            // The change itself tells whether the averages should move: a mark of 3 out of 20 must
            // lower all three, and any other change must leave them exactly equal.
            if (row.change.value("entity_type") == "grade")
                EXPECT_LT(averagesAfter[name], averagesBefore[name]) << name.toStdString();
            else
                EXPECT_EQ(averagesAfter[name], averagesBefore[name]) << name.toStdString();
        }
    }
    // The paid-off pupil has left the overdue list, and the new one heads the pupils in difficulty.
    EXPECT_FALSE(listsDebtor());
    // The first entry of the list is expected to be the lowest average. The new student has a
    // single mark of 3 out of 20, so that average is 3.
    const QJsonObject lowest = view(kPedagogie, reader)
                                   .value("eleves_en_difficulte")
                                   .toObject()
                                   .value("liste")
                                   .toArray()
                                   .at(0)
                                   .toObject();
    EXPECT_EQ(lowest.value("eleve").toObject().value("nom").toString(), QStringLiteral("Élève"));
    EXPECT_EQ(lowest.value("moyenne").toDouble(), 3);

    // A refused mark (out of 20) keeps nothing.
    const QMap<QString, double> beforeRefusal = figures(reader, watched + averages);
    // Posted directly and not through push(), which insists on a 200 answer.
    const HttpResult refused = m_http->post(
        "/api/v1/desktop/sync/push",
        QJsonArray{change("c-7", "grade", "UPDATE_GRADE", QString::number(unmarked),
                          {{"subject", "MATHEMATIQUES"}, {"score", 25}, {"max_score", 20}, {"date", today}})},
        till);
    EXPECT_EQ(refused.status, 422) << refused.body.toStdString();
    // The averages are part of this comparison, so a refused mark that was stored all the same
    // would show in them.
    EXPECT_EQ(figures(reader, watched + averages), beforeRefusal);

    // School 2's changes move nothing in school 1.
    const QMap<QString, double> before = figures(reader, watched + averages);
    // The other school's terminal uses a device and a receipt book of its own, since the first
    // book was allocated to till-1.
    const Headers other{login("caissier@baobab.demo.brevaro.test", "till-2"), "till-2"};
    const Book otherBook = allocate(other);
    const qint64 theirStudent =
        qint64(pull(other).value("data").toObject().value("students").toArray().at(0).toObject().value("id").toDouble());
    // A payment and a mark together touch both the money figures and the averages, so the
    // comparison below covers both kinds.
    push(other, payment("c-8", theirStudent, otherBook.start, otherBook.signature, 9000, "ESPECES"));
    push(other, change("c-9", "grade", "UPDATE_GRADE", QString::number(theirStudent),
                       {{"subject", "MATHEMATIQUES"}, {"score", 2}, {"max_score", 20}, {"date", today}}));
    // Both pushes were accepted, as push() checks, so unchanged figures here mean that the schools
    // are kept apart and not that nothing was stored.
    EXPECT_EQ(figures(reader, watched + averages), before);
}
