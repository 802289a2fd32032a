/*
 * Renders the strategy dashboard from hand-written JSON and checks what a reader would see: tile
 * values, tones and captions, lists, a link, alerts and charts. shown() hands a payload to the
 * DashboardRig and gets the screen back, and the tests then search under sections() by tile label
 * or by exact text. The first test feeds more debtors and classes than the screen lists; the
 * second runs small payloads where parts are missing or have the wrong JSON type. The rig is
 * declared before the screen in both, so the screen is destroyed first.
 */
#include "tests/screens/DashboardFixture.h"
#include "ui/screens/dashboards/StrategieScreen.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::testing;
using brevaro::screens::dashboards::StrategieScreen;

namespace {

// U+202F, the narrow no-break space that groups thousands in the amounts. An ordinary space in an
// expected string would make the comparison fail.
const QString kNbsp = QStringLiteral("\u202f");

std::unique_ptr<StrategieScreen> shown(DashboardRig& d, const QJsonValue& payload) {
    return d.shown<StrategieScreen>(payload);
}

// Odd classes average 8.5 and even ones 12.5, so marks on both sides of 10 alternate. Class i has
// 30 + i pupils, which makes each line recognisable: Classe 8 has 38.
QJsonArray classes(int n) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(QJsonObject{{"classe", QJsonObject{{"nom", QString("Classe %1").arg(i)}, {"effectif", 30 + i},
                                                       {"moyenne", i % 2 ? QJsonValue(8.5) : QJsonValue(12.5)}}}});
    return list;
}

TEST(StrategieRender, FiguresHintsAndLists) {
    DashboardRig d;
    QJsonArray debtors;
    // Seven debtors, two more than the list shows, named 1 to 7 so that the cut can be seen.
    for (int i = 1; i <= 7; ++i)
        debtors.append(QJsonObject{{"eleve", QJsonObject{{"prenom", "Awa"}, {"nom", QString::number(i)}}},
                                   {"classe", QJsonObject{{"nom", "CM2"}}},
                                   {"reste", 5000 * i}});
    // Some keys are left out on purpose: there is no budget, no score_financier and no
    // ratio_revenus, and the general average is null. The checks below rely on these gaps.
    const QJsonObject view{
        {"finances",
         QJsonObject{{"mois_en_cours", QJsonObject{{"beneficiaire", false}, {"resultat", -150000}, {"revenus", 300000},
                                                   {"depenses", 450000}}},
                     {"tresorerie", QJsonObject{{"total", 900000}, {"caisse", 400000}, {"banque", 300000},
                                                {"mobile_money", 200000}}},
                     {"masse_salariale", QJsonObject{{"total", 600000}, {"sain", false}}}}},
        {"recouvrement", QJsonObject{{"total_attendu", 1000000}, {"total_paye", 750000}, {"reste", 250000},
                                     {"taux", 75},
                                     {"echeances_en_retard", QJsonObject{{"nombre", 14}, {"montant", 98000}}},
                                     {"top_debiteurs", debtors}}},
        {"depenses", QJsonObject{{"en_attente", 3}, {"lignes_en_depassement", 0}}},
        {"pedagogie", QJsonObject{{"moyenne_generale", QJsonValue::Null}, {"eleves_en_difficulte", 9},
                                  {"moyennes_par_classe", classes(10)}}},
        {"gouvernance_alertes",
         QJsonObject{{"alertes_financieres", QJsonArray{QJsonObject{{"id", 1}, {"titre", "<b>Caisse</b>"},
                                                                    {"message", "écart de 5 000"}}}}}},
    };
    auto screen = shown(d, view);
    const QWidget* s = screen->sections();

    EXPECT_EQ(tileValue(s, "Résultat du mois"), "-150" + kNbsp + "000 F"); // no "+", the sign is the number's
    EXPECT_EQ(tileTone(s, "Résultat du mois"), "red");
    EXPECT_EQ(tileOf(s, "Résultat du mois")->caption(),
              "300" + kNbsp + "000 F encaissés · 450" + kNbsp + "000 F dépensés");
    EXPECT_EQ(tileOf(s, "Trésorerie totale")->caption(),
              "Caisse 400" + kNbsp + "000 F · Banque 300" + kNbsp + "000 F · MM 200" + kNbsp + "000 F");
    EXPECT_EQ(tileTone(s, "Masse salariale"), "gold");
    // The ratio is read from the payload and not worked out: 600000 over 300000 would give 200%,
    // but with ratio_revenus absent the caption says 0%.
    EXPECT_EQ(tileOf(s, "Masse salariale")->caption(), QStringLiteral("0% des revenus (à surveiller)"));
    EXPECT_EQ(tileValue(s, "Taux"), "75%");
    EXPECT_EQ(tileTone(s, "Encaissé"), "green");
    EXPECT_EQ(tileTone(s, "Reste dû"), "red");
    // Zero lines over budget is good news, hence green.
    EXPECT_EQ(tileTone(s, "Lignes en dépassement"), "green");
    // A null average and a missing score both show a dash, so that no data is not mistaken for a
    // mark of 0.
    EXPECT_EQ(tileValue(s, "Moyenne générale"), "—");
    EXPECT_EQ(tileValue(s, "Score financier"), "—");

    const QStringList texts = textsOf(s);
    // The count and the words after it are two separate texts, which is why the second one starts
    // with a space.
    EXPECT_TRUE(texts.contains("14"));
    EXPECT_TRUE(texts.contains(" échéance(s) en retard"));
    EXPECT_NE(linkNamed(s, "Voir les échéances en retard"), nullptr);
    // The list stops after the fifth of the seven debtors.
    EXPECT_TRUE(texts.contains("Awa 5 (CM2)"));
    EXPECT_FALSE(texts.contains("Awa 6 (CM2)"));
    // Eight of the ten classes are listed, and the chart below is held to the same eight.
    EXPECT_TRUE(texts.contains("Classe 8 (38 élèves)"));
    EXPECT_FALSE(texts.contains("Classe 9 (39 élèves)"));
    EXPECT_TRUE(texts.contains("12.5/20"));
    // contains() compares whole texts, so this looks for a budget heading with no name after it,
    // as an absent budget could leave behind.
    EXPECT_FALSE(texts.contains(QStringLiteral("Budget ")));
    // The alert's title, shown in bold, literally.
    QLabel* title = labelWithText(s, "<b>Caisse</b>");
    ASSERT_NE(title, nullptr);
    // With rich text, Qt would read the tags as markup and the title would lose them. Plain text
    // keeps what the server sent as it is.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->font().bold());
    EXPECT_TRUE(texts.contains(QStringLiteral(" — écart de 5 000")));

    // Charts: collection against what is owed, class averages on 0–20.
    QStringList charts;
    // Each chart is reduced to its accessible name and description, which also proves that the
    // figures can be read without seeing the drawing. The list is indexed below, so the order of
    // the charts in the widget tree matters.
    for (QWidget* w : s->findChildren<QWidget*>())
        if (qobject_cast<kit::BarList*>(w) || qobject_cast<kit::ShareBar*>(w))
            charts << w->accessibleName() + " = " + w->accessibleDescription();
    ASSERT_EQ(charts.size(), 2);
    EXPECT_EQ(charts[0], "Taux de recouvrement = Encaissé : 750" + kNbsp + "000 F ; Reste dû : 250" + kNbsp + "000 F");
    EXPECT_TRUE(charts[1].startsWith("Moyennes par classe = Classe 1 : 8.5/20 ; Classe 2 : 12.5/20"));
    auto* averages = s->findChild<kit::BarList*>();
    EXPECT_EQ(averages->bars().size(), 8);
    // Classe 1 averages 8.5 and gets a red bar.
    EXPECT_EQ(averages->bars().first().tone, kit::Tone::Red);
}

TEST(StrategieRender, OptionalPartsAndWrongTypes) {
    struct Case {
        const char* name;
        QJsonObject view;
        QStringList present;
        QStringList absent;
    };
    // The second payload puts an array, a string or an object where another type is expected. Such
    // parts have to read as absent, giving 0 F, 0% and the message for no alert.
    const QList<Case> cases = {
        {"profit, budget and score",
         QJsonDocument::fromJson(R"({"finances":{"mois_en_cours":{"beneficiaire":true,"resultat":25000},
            "masse_salariale":{"sain":true,"ratio_revenus":42}},
            "budget":{"libelle":"Septembre","consomme_pourcent":80,"ecart":-12000},
            "gouvernance_alertes":{"score_financier":{"score":72}},
            "recouvrement":{"echeances_en_retard":{"nombre":0}}})")
             .object(),
         {"Budget Septembre", "+25" + kNbsp + "000 F", "42% des revenus (sain)", "80%", "72",
          "Aucune alerte financière ouverte."},
         {" échéance(s) en retard"}},
        {"wrong types", QJsonDocument::fromJson(R"({"finances":[1],"recouvrement":{"top_debiteurs":"x"},
            "budget":"plein","gouvernance_alertes":{"alertes_financieres":{}}})").object(),
         {"0 F", "0%", "Aucune alerte financière ouverte."},
         {"Budget "}},
    };
    for (const Case& c : cases) {
        DashboardRig d;
        auto screen = shown(d, c.view);
        QStringList seen = textsOf(screen->sections());
        // Tile values and captions are added to the other texts, so an expected string may stand
        // in a tile or in a plain label.
        for (kit::StatTile* t : screen->sections()->findChildren<kit::StatTile*>())
            seen << t->value() << t->caption();
        for (const QString& t : c.present)
            EXPECT_TRUE(seen.contains(t)) << c.name << ": " << t.toStdString();
        for (const QString& t : c.absent)
            EXPECT_FALSE(seen.contains(t)) << c.name << ": " << t.toStdString();
    }
}

} // namespace
