/*
 * Checks a read-only dashboard by giving it JSON answers and reading back the tiles, texts, links
 * and charts it builds from them. One test passes a detailed view and then a nearly empty one, to
 * cover both present and absent sections. The others deal with the separate task answer: how its
 * items are counted, and when the resulting tile may appear. The view and the tasks are fetched by
 * different requests, so the tests count the task requests at the server as well.
 */
#include "tests/screens/DashboardFixture.h"
#include "ui/screens/dashboards/PedagogieScreen.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::testing;
using brevaro::screens::dashboards::PedagogieScreen;
using Reply = sync::testing::ScriptedServer::Reply;

namespace {

const QByteArray kView = "/director/dashboard/pedagogie-suivi";
const QByteArray kTasks = "/api/v1/me/today";

// Builds n entries whose numbers follow from i: entry 2 is "N2" with 22 pupils and 9.5, entry 3
// has 23 pupils and 10.5. Entry 1 has a null mark. Entries 1 and 2 are flagged as struggling, so
// the flag can be told apart from the mark.
QJsonArray results(const char* member, int n) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(QJsonObject{{member, QJsonObject{{"nom", QString("N%1").arg(i)}, {"effectif", 20 + i},
                                                     {"moyenne", i == 1 ? QJsonValue(QJsonValue::Null) : QJsonValue(7.5 + i)},
                                                     {"en_difficulte", i < 3}}}});
    return list;
}

TEST(PedagogieRender, BoxesListsAndOptionalSections) {
    DashboardRig d;
    const QJsonObject view{
        {"vue_generale", QJsonObject{{"nombre_classes", 12}, {"effectif_total", 1980}, {"moyenne_generale_ecole", 11.25},
                                     {"professeurs_actifs", 40}}},
        {"situation_administrative_scolarite",
         QJsonObject{{"eleves_inscrits", 1900}, {"eleves_sans_inscription", 0}, {"eleves_a_jour", 1500},
                     {"eleves_non_a_jour", 400}, {"reste_global_non_a_jour", 2500000}, {"parents_a_orienter", 5}}},
        {"resultats_par_classe", results("classe", 20)},
        {"resultats_par_matiere", QJsonArray{}},
        {"eleves_en_difficulte",
         QJsonObject{{"moins_de_10", 3}, {"moins_de_8", 0},
                     {"liste", QJsonArray{QJsonObject{{"eleve", QJsonObject{{"prenom", "Ali"}, {"nom", "Sow"}}},
                                                      {"moyenne", 6.5}}}}}},
        {"professeurs", QJsonObject{{"evaluations_notes_en_retard", 2}, {"absences_enseignants_jour", 1}}},
        {"classes_examen", QJsonObject{{"effectif_total", 80}, {"classes", QJsonArray{}}}},
    };
    auto screen = d.shown<PedagogieScreen>(view);
    const QWidget* s = screen->sections();

    EXPECT_EQ(screen->header()->subtitle(), QStringLiteral("Tableau de bord du Directeur des Études"));
    // Label, expected value and expected tone of each tile. Tones depend on the value for some
    // tiles: three pupils below 10 give gold, while zero below 8 stays ink. The last tile has no
    // matching field in the view and must show 0.
    const QList<std::tuple<const char*, QString, const char*>> boxes = {
        {"Élèves inscrits", "1900", "ink"},
        {"Sans inscription", "0", "ink"},
        {"À jour de scolarité", "1500", "green"},
        {"Non à jour", "400", "red"},
        {"Reste global (non à jour)", "2\u202f500\u202f000 F", "ink"},
        {"Parents à orienter", "5", "gold"},
        {"Moyenne générale", "11.25/20", "ink"},
        {"Moyenne < 10", "3", "gold"},
        {"Moyenne < 8 (urgent)", "0", "ink"},
        {"Notes en retard", "2", "gold"},
        {"Absents aujourd'hui", "1", "red"},
        {"Alertes non traitées", "0", "ink"},
    };
    for (const auto& [label, value, tone] : boxes) {
        EXPECT_EQ(tileValue(s, label), value) << label;
        EXPECT_EQ(tileTone(s, label), tone) << label;
    }
    const QStringList texts = textsOf(s);
    EXPECT_TRUE(texts.contains("Lecture seule — pour organiser la pédagogie."));
    EXPECT_NE(linkNamed(s, "Voir les élèves non à jour de scolarité"), nullptr);
    // Twenty classes show the first twelve; a null mark is "—".
    EXPECT_TRUE(texts.contains("N12 (32 élèves)"));
    // Entry 13 would read 20 + 13 = 33 pupils, so its absence shows that the list stops after the
    // twelfth.
    EXPECT_FALSE(texts.contains("N13 (33 élèves)"));
    QLabel* nullMark = labelWithText(s, "—");
    ASSERT_NE(nullMark, nullptr);
    EXPECT_EQ(labelWithText(s, "9.5/20")->property("tone").toString(), "red");  // en_difficulte
    EXPECT_EQ(labelWithText(s, "10.5/20")->property("tone").toString(), "green");
    EXPECT_TRUE(texts.contains("Aucune moyenne calculée.")); // the subjects
    // The entry has a mark of 6.5 but names no class, and the brackets hold a dash, so they do not
    // show the mark.
    EXPECT_TRUE(texts.contains("Ali Sow (—)"));
    EXPECT_TRUE(texts.contains("Aucune classe d'examen identifiée."));
    // Charts: only the classes with a mark, on 0–20, red when struggling.
    auto* chart = s->findChild<kit::BarList*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->accessibleName(), "Moyennes par classe");
    // Twelve classes are listed and the first has no mark, which leaves 11 bars. They run from N2
    // with 9.5, flagged and therefore red, to N12 with 19.5 in green.
    EXPECT_EQ(chart->bars().size(), 11);
    EXPECT_EQ(chart->bars().first().tone, kit::Tone::Red);
    EXPECT_EQ(chart->bars().last().tone, kit::Tone::Green);

    // Without its optional sections, they are absent.
    screen->showResult({QJsonObject{{"vue_generale", QJsonObject{}}}, QStringLiteral("2025-09-15T14:05:00.000Z"), true, {}});
    // The sections are asked for again because showResult() has just given the screen another
    // view; the earlier pointer is not used past this point.
    const QStringList bare = textsOf(screen->sections());
    EXPECT_FALSE(bare.contains("Situation administrative et scolarité"));
    EXPECT_FALSE(bare.contains("Classes d'examen"));
    // An empty general view still produces its tile, with a dash in place of the average.
    EXPECT_EQ(tileValue(screen->sections(), "Moyenne générale"), "—");
    EXPECT_EQ(screen->sections()->findChild<kit::BarList*>(), nullptr);
}

TEST(PedagogieTasks, CountsDistinctKeys) {
    const QJsonObject answer = QJsonDocument::fromJson(R"({"success":true,"data":{"items":[
        {"item_key":"a","titre":"Appel"},{"item_key":"a"},{"item_key":"b"},{"item_key":""},{"titre":"sans clé"}]}})")
                                   .object();
    // Five items give 2: "a" counts once although it occurs twice, "b" counts once, and the empty
    // and the missing key are skipped.
    EXPECT_EQ(PedagogieScreen::countTasks(answer), 2);
    // The items may also stand at the top level, without the "data" object around them.
    EXPECT_EQ(PedagogieScreen::countTasks(QJsonObject{{"items", QJsonArray{QJsonObject{{"item_key", "x"}}}}}), 1);
    // An answer that is not an object counts as zero tasks.
    EXPECT_EQ(PedagogieScreen::countTasks(QJsonArray{}), 0);
}

TEST(PedagogieTasks, TheTileForADirectorOnlyOnceAndSilentOnFailure) {
    struct Case {
        const char* name;
        const char* role;
        bool online;
        int status;
        bool tile;
    };
    // Starting from the director who gets the tile, each other row changes one condition: the
    // role, the connection or the server's status.
    const Case cases[] = {
        {"director", "directeur", true, 200, true},
        {"deputy", "directeur_adjoint", true, 200, false},
        {"offline", "directeur", false, 200, false},
        {"failure", "directeur", true, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardRig d;
        d.rig.setRole(QString::fromLatin1(c.role));
        d.answer(kView, 200, {{"data", QJsonObject{}}});
        // Gives the screen a stored view as well, so the offline case has something to show.
        d.snapshot("pedagogie_snapshot", QJsonObject{}, "2025-09-15T07:00:00.000Z");
        d.answer("/me/today", c.status,
                 c.status == 200 ? QJsonDocument::fromJson(R"({"data":{"items":[{"item_key":"a"},{"item_key":"a"},
                                      {"item_key":"b"},{"item_key":""}]}})").object()
                                 : QJsonObject{{"message", "panne"}});
        // Role, answers and connection are all set before the screen opens, because it asks for
        // the tasks while opening.
        d.rig.t.network.setOnline(c.online);
        auto screen = d.open<PedagogieScreen>();
        // A tile that must not appear gives no event to wait for, so a fixed pause lets a late
        // answer arrive first.
        QTest::qWait(100);
        auto* tile = screen->sections()->findChild<kit::Card*>("tasksTile");
        EXPECT_EQ(tile != nullptr, c.tile);
        // The failing case still counts one request: the director asked and got an error. The
        // deputy and the offline director must not ask at all.
        EXPECT_EQ(d.rig.server.countFor(kTasks), c.online && QString(c.role) == "directeur" ? 1 : 0);
        // Holds for the failing case too: losing the tasks must not put a message on the
        // dashboard.
        EXPECT_TRUE(screen->banner()->isEmpty());
        if (!tile)
            continue;
        EXPECT_EQ(tile->property("tone").toString(), "gold");
        EXPECT_TRUE(textsOf(tile).contains("Instructions des bureaux"));
        // Two distinct keys among the four items; the repeated and the empty one add nothing.
        EXPECT_TRUE(textsOf(tile).contains("2"));
        QPushButton* open = linkNamed(tile, "Instructions des bureaux : 2 — ouvrir Mes tâches");
        ASSERT_NE(open, nullptr);
        // Path and label are percent-encoded as UTF-8: %2F is the slash, %20 the space and %C3%A2
        // the letter â.
        EXPECT_EQ(open->property("address").toString(), "/page-web?path=%2Ftoday&label=Mes%20t%C3%A2ches");
        // "Actualiser" loads the view again, not the tasks.
        screen->refreshButton()->click();
        // Waits for the refresh to finish; counting earlier could miss a second task request. The
        // tile must also survive the rebuilt view.
        DashboardRig::settle(*screen);
        EXPECT_EQ(d.rig.server.countFor(kTasks), 1);
        EXPECT_NE(screen->sections()->findChild<kit::Card*>("tasksTile"), nullptr);
    }
}

} // namespace
