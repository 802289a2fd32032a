/*
 * Checks what the piloting dashboard shows for a given payload, and how a bar chart is painted.
 * The screen tests hand JSON to shown, which has the rig build the screen offline, then read the
 * widgets back by label, accessible name or dynamic property. Because they look for exact French
 * text and tone names, a change of wording, rounding or threshold in the screen shows up here. The
 * static helpers for link addresses, dates and snapshot age are called directly. The chart test
 * needs no rig: it renders a kit widget into an image and counts pixels.
 */
#include "tests/screens/DashboardFixture.h"
#include "tests/support/Accessibility.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/PageHeader.h"
#include "ui/screens/dashboards/PilotageScreen.h"

#include <QImage>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::testing;
using brevaro::screens::dashboards::PilotageScreen;

namespace {

const QString kNbsp = QStringLiteral("\u202f");

// Malformed JSON comes back as an empty object, without an error, so a typo in a test's literal
// looks like a payload with no members.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A pilotage screen shown offline with no snapshot, then given a payload as
// a load would give it.
std::unique_ptr<PilotageScreen> shown(DashboardRig& d, const QJsonValue& payload) {
    return d.shown<PilotageScreen>(payload);
}

// The amounts run 1000, 2000 and so on, so twelve of them add up to 1000 × 78 = 78000, the
// total_en_retard given beside them. The number in nom makes a row's position visible in the shown
// text.
QJsonArray instalments(int n) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(QJsonObject{{"eleve", QJsonObject{{"prenom", "Élève"}, {"nom", QString::number(i)}}},
                                {"classe", QJsonObject{{"nom", "6ème A"}}},
                                {"reste", 1000 * i}});
    return list;
}

TEST(PilotageRender, FiguresTonesAndTextsOfAFullView) {
    DashboardRig d;
    QJsonObject view = parse(R"({
      "alertes": [{"key":"a","niveau":"danger","message":"<img src=x> Caisse non clôturée"},
                  {"key":"b","niveau":"warning","message":"Solde SMS bas"},
                  {"key":"c","niveau":"info","message":"Tout va bien"}],
      "tresorerie": {"paiements_jour": 1234567.6, "paiements_mois": "250000", "caisse": 100000,
                     "banque": 50000, "mobile_money": 25000, "paiements_annules_mois": 2},
      "recouvrement": {"total_en_retard": 78000, "relancees_aujourdhui": 3},
      "depenses": {"en_attente": 2, "approuvees_mois": 5, "rejetees_mois": 1,
                   "par_categorie_mois": [{"categorie":"Fournitures","total":30000},{"categorie":"Électricité","total":15000}]},
      "budget": {"prevu": 200000, "reel": 250000, "lignes_en_depassement": 1},
      "personnel": {"total_actif": 1250, "titulaires": 8, "vacataires": 3, "contractuels": 1,
                    "fiches_paie": {"en_attente": 0, "payees": 9, "masse_salariale_nette": 900000,
                                    "primes_mois": 10000, "avances_mois": 5000, "retenues_mois": 2500}},
      "discipline": {"absences_eleves_jour": 4, "retards_eleves_jour": 2, "billets_absence_non_traites": 0},
      "communication": {"solde_sms": 49, "sms_envoyes_jour": 12, "relances_envoyees_jour": 1}
    })");
    // insert replaces the whole recouvrement member parsed above and does not merge into it, so
    // the total and the reminder count are given again next to the list.
    view.insert("recouvrement", QJsonObject{{"total_en_retard", 78000}, {"relancees_aujourdhui", 3},
                                            {"echeances_en_retard", instalments(12)}});
    auto screen = shown(d, view);
    const QWidget* s = screen->sections();

    struct Figure {
        const char* label;
        QString value;
        const char* tone;
    };
    // 1234567.6 rounds up to 1 234 568, and Banque + Mobile adds 50000 and 25000 into 75 000. An
    // SMS balance of 49 is red here while 50 is ink in the thresholds test, so the limit lies
    // between them.
    const Figure expected[] = {
        {"Encaissé aujourd'hui", "1" + kNbsp + "234" + kNbsp + "568 F", "gold"},
        {"Encaissé ce mois", "250" + kNbsp + "000 F", "ink"}, // a numeric text reads as its number
        {"Caisse", "100" + kNbsp + "000 F", "neutral"},
        {"Banque + Mobile", "75" + kNbsp + "000 F", "neutral"},
        {"Total en retard", "78" + kNbsp + "000 F", "red"},
        {"Relancés aujourd'hui", "3", "neutral"},
        {"En attente", "2", "gold"},
        {"Approuvées", "5", "ink"},
        {"Rejetées", "1", "neutral"},
        {"Prévu", "200" + kNbsp + "000 F", "ink"},
        {"Réel", "250" + kNbsp + "000 F", "ink"},
        {"Lignes en dépassement", "1", "red"},
        {"Fiches en attente", "0", "neutral"},
        {"Payées", "9", "green"},
        {"Masse salariale", "900" + kNbsp + "000 F", "ink"},
        {"Primes/Avances/Retenues", "10" + kNbsp + "000 F / 5" + kNbsp + "000 F / 2" + kNbsp + "500 F", "ink"},
        {"Absences", "4", "red"},
        {"Retards", "2", "neutral"},
        {"Billets à traiter", "0", "neutral"},
        {"Solde SMS", "49", "red"},
        {"Envoyés", "12", "neutral"},
        {"Relances", "1", "neutral"},
    };
    for (const Figure& f : expected) {
        EXPECT_EQ(tileValue(s, f.label), f.value) << f.label;
        EXPECT_EQ(tileTone(s, f.label), f.tone) << f.label;
    }

    // contains on a string list matches entire entries, not parts of them. The staff counters are
    // therefore pinned as ungrouped numbers, 1250 and not 1 250.
    const QStringList texts = textsOf(s);
    EXPECT_TRUE(texts.contains(QStringLiteral("Que devez-vous piloter aujourd'hui\u00a0?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2 paiement(s) annulé(s) ce mois — à vérifier.")));
    for (const char* counter : {"1250 actifs", "8 titulaires", "3 vacataires", "1 contractuels"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(counter))) << counter;
    // Twelve overdue instalments show the first five, in the order received.
    EXPECT_TRUE(texts.contains(QStringLiteral("Élève 5 (6ème A)")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Élève 6 (6ème A)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Fournitures")));
    EXPECT_NE(linkNamed(s, QStringLiteral("Voir toutes les échéances en retard")), nullptr);
    EXPECT_TRUE(texts.contains(QStringLiteral("Budget du mois")));

    // Server text is shown as it is written, never as markup.
    QLabel* markup = labelWithText(s, QStringLiteral("<img src=x> Caisse non clôturée"));
    ASSERT_NE(markup, nullptr);
    // A QLabel left on its default automatic format would take this message for rich text and
    // treat the img tag as markup, so the format is checked as well as the text.
    EXPECT_EQ(markup->textFormat(), Qt::PlainText);
    // Each alert sits on the band of its level.
    QStringList bands;
    // Widgets without the alertTone property return an invalid variant and are skipped. The list
    // follows the order in which findChildren walks the tree, so the sequence of the bands is
    // checked along with danger to red, warning to gold and info to green.
    for (QWidget* band : s->findChildren<QWidget*>())
        if (band->property("alertTone").isValid())
            bands << band->property("alertTone").toString();
    EXPECT_EQ(bands, (QStringList{"red", "gold", "green", "gold"})); // the last is the cancelled payments

    // The charts under the figures, from the same members.
    auto* split = s->findChild<kit::ShareBar*>();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->accessibleName(), QStringLiteral("Répartition de la trésorerie"));
    EXPECT_EQ(split->accessibleDescription(),
              "Caisse : 100" + kNbsp + "000 F ; Banque : 50" + kNbsp + "000 F ; Mobile Money : 25" + kNbsp + "000 F");
    auto* categories = s->findChild<kit::BarList*>();
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->accessibleDescription(),
              "Fournitures : 30" + kNbsp + "000 F ; Électricité : 15" + kNbsp + "000 F");
    // Spending 250000 against 200000 planned is 125 %, which turns the bar red. The name is tested
    // before shares is read, because first() must not be called on an empty list.
    bool budgetRed = false;
    for (kit::ShareBar* bar : s->findChildren<kit::ShareBar*>())
        if (bar->accessibleName() == QStringLiteral("Consommation du budget"))
            budgetRed = bar->shares().first().tone == kit::Tone::Red && bar->shares().first().valueText == "125 %";
    EXPECT_TRUE(budgetRed);
}

TEST(PilotageRender, EdgesOfTheThresholdsAndOptionalParts) {
    // present and absent hold whole texts; tones pairs a tile's label with its expected tone. The
    // tone "<absent>" stands for a tile that is not there, as with the budget tiles when the
    // payload has no budget member.
    struct Case {
        const char* name;
        const char* json;
        QStringList present;
        QStringList absent;
        QList<std::pair<const char*, const char*>> tones;
    };
    // A balance of 50 is ink where 49 was red, zero lines over budget is green where one was red,
    // and zero cancelled payments gives no sentence at all. In the last case members of the wrong
    // type read as empty or zero: true counts as 0 actifs, and "abc" leaves the SMS balance red.
    const QList<Case> cases = {
        {"empty lists", R"({"alertes":[],"actions_a_traiter":[],"communication":{"solde_sms":50}})",
         {"Aucune alerte prioritaire pour aujourd'hui.", "Rien à traiter pour le moment.",
          "Aucune échéance en retard."},
         {"Budget du mois", " paiement(s) annulé(s) ce mois — à vérifier."},
         {{"Solde SMS", "ink"}, {"Lignes en dépassement", "<absent>"}}},
        {"no cancelled payments, nothing overdue", R"({"tresorerie":{"paiements_annules_mois":0},
           "recouvrement":{"total_en_retard":0,"echeances_en_retard":[]},"budget":{"lignes_en_depassement":0}})",
         {"Budget du mois"},
         {"0 paiement(s) annulé(s) ce mois — à vérifier."},
         {{"Lignes en dépassement", "green"}, {"Billets à traiter", "neutral"}}},
        {"members of the wrong types", R"({"alertes":{"x":1},"tresorerie":"beaucoup","recouvrement":[1,2],
           "personnel":{"total_actif":true},"communication":{"solde_sms":"abc"}})",
         {"Aucune alerte prioritaire pour aujourd'hui.", "Aucune échéance en retard.", "0 actifs"},
         {},
         {{"Solde SMS", "red"}, {"Encaissé aujourd'hui", "gold"}}},
    };
    for (const Case& c : cases) {
        DashboardRig d;
        auto screen = shown(d, parse(c.json));
        const QStringList texts = textsOf(screen->sections());
        for (const QString& t : c.present)
            EXPECT_TRUE(texts.contains(t)) << c.name << ": " << t.toStdString();
        for (const QString& t : c.absent)
            EXPECT_FALSE(texts.contains(t)) << c.name << ": " << t.toStdString();
        for (const auto& [label, tone] : c.tones)
            EXPECT_EQ(tileTone(screen->sections(), label), tone) << c.name << ": " << label;
        EXPECT_EQ(linkNamed(screen->sections(), QStringLiteral("Voir toutes les échéances en retard")), nullptr)
            << c.name;
    }

    // A payload that is not an object shows zeros and the empty-list texts.
    DashboardRig d;
    auto screen = shown(d, QJsonArray{1, 2});
    EXPECT_EQ(tileValue(screen->sections(), "Encaissé aujourd'hui"), "0 F");
    EXPECT_TRUE(textsOf(screen->sections()).contains("Rien à traiter pour le moment."));
    EXPECT_EQ(screen->sections()->findChild<kit::ShareBar*>(), nullptr); // no chart without data
    EXPECT_EQ(screen->sections()->findChild<kit::BarList*>(), nullptr);
}

TEST(PilotageRender, ActionLinksOpenTheirAddressesOrSayBientot) {
    struct Case {
        QJsonObject action;
        QString address;
    };
    // The mobile_screen member decides before key: depenses with signalements opens /signalement.
    // The key counts when the screen is unknown, as for instructions_bureaux, whose address
    // carries the label percent-encoded in UTF-8 (space as %20, â as %C3%A2, parentheses
    // unchanged). When neither is known the address is empty.
    const Case cases[] = {
        {{{"key", "x"}, {"mobile_screen", "impayes"}, {"label", "Impayés"}}, "/debiteurs"},
        {{{"key", "instructions_bureaux"}, {"mobile_screen", "inconnu"}, {"label", "Mes tâches (bureau)"}},
         "/page-web?path=%2Ftoday&label=Mes%20t%C3%A2ches%20(bureau)"},
        {{{"key", "depenses"}, {"mobile_screen", "signalements"}, {"label", "Signalements"}}, "/signalement"},
        {{{"key", "cloture"}, {"mobile_screen", "cloture-caisse"}}, "/cloture-caisse"},
        {{{"key", "w"}, {"mobile_screen", "wave"}}, "/depots-wave"},
        {{{"key", "p"}, {"mobile_screen", "presences-eleves"}}, "/justifications"},
        {{{"key", "d"}, {"mobile_screen", "depenses"}}, "/depenses"},
        {{{"key", "autre"}, {"label", "Autre"}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PilotageScreen::actionAddress(c.action), c.address) << c.action.value("key").toString().toStdString();

    DashboardRig d;
    QJsonArray actions;
    // The indexes tie this loop to the table above: 0 and 1 have an address, 7 has none and must
    // end up as the badge. Reordering the table would change what the checks below look for.
    for (const Case& c : {cases[0], cases[1], cases[7]}) {
        QJsonObject action = c.action;
        action.insert("count", 4);
        actions.append(action);
    }
    auto screen = shown(d, QJsonObject{{"actions_a_traiter", actions}});
    QPushButton* open = linkNamed(screen->sections(), QStringLiteral("Ouvrir : Impayés"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Ouvrir →"));
    EXPECT_EQ(open->property("address").toString(), QStringLiteral("/debiteurs"));
    EXPECT_EQ(open->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QWidget* soon = nullptr;
    for (auto* badge : screen->sections()->findChildren<kit::Badge*>())
        if (badge->text() == QStringLiteral("Bientôt"))
            soon = badge;
    ASSERT_NE(soon, nullptr);
    EXPECT_EQ(soon->toolTip(), QStringLiteral("Écran pas encore disponible hors ligne sur Desktop"));
    EXPECT_EQ(soon->accessibleName(), QStringLiteral("Bientôt : Autre"));
}

TEST(PilotageRender, HeaderDateAndSnapshotBadge) {
    EXPECT_EQ(PilotageScreen::dateLine(QDate(2025, 9, 15)), QStringLiteral("Lundi 15 Septembre"));
    // A stamp of 14:05 Z is expected to read 14:05, so zone is declared before the calls that
    // format times and stays in scope for the badge at the end.
    UtcZone zone;
    using screens::dashboards::DashboardScreen;
    // The flag picks the ending: true gives cache, false gives hors ligne. A stamp that does not
    // parse as a date is shown as received, and an empty one becomes a dash.
    EXPECT_EQ(DashboardScreen::snapshotAgeText(QStringLiteral("2025-09-15T14:05:00.000Z"), true),
              QStringLiteral("Données du 15 sept., 14:05 · cache"));
    EXPECT_EQ(DashboardScreen::snapshotAgeText(QStringLiteral("hier soir"), false),
              QStringLiteral("Données du hier soir · hors ligne"));
    EXPECT_EQ(DashboardScreen::snapshotAgeText(QString(), false), QStringLiteral("Données du — · hors ligne"));

    DashboardRig d;
    auto screen = shown(d, QJsonObject{});
    EXPECT_EQ(screen->header()->title(), QStringLiteral("Tableau de bord"));
    // The payload is empty, so this date and the age of the data come from the rig and not from
    // anything the test passes in.
    EXPECT_EQ(screen->header()->subtitle(), QStringLiteral("Lundi 15 Septembre"));
    EXPECT_EQ(screen->ageBadge()->text(), QStringLiteral("Données du 15 sept., 14:05 · hors ligne"));
    EXPECT_FALSE(screen->ageBadge()->isHidden());
}

TEST(Charts, ABarIsPaintedAtTheLengthOfItsValue) {
    kit::BarList chart(QStringLiteral("Moyennes par classe"));
    chart.setBars({{"6ème A", 15, "15/20", kit::Tone::Green}, {"5ème B", 5, "5/20", kit::Tone::Red}});
    chart.setMaximum(20);
    chart.setRule(10);
    chart.resize(500, chart.sizeHint().height());
    QImage image(chart.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled first; otherwise leftovers could match
    // a tone and be counted.
    image.fill(Qt::white);
    chart.render(&image);
    const QRect first = chart.barRect(0);
    // The bar covers three quarters of its track, in the tone's colour.
    const int trackWidth = 500 - 150 - 10 - 10 - 96;
    // The track is 500 - 150 - 10 - 10 - 96 = 234 pixels, so 15 on a scale of 20 gives 175.5. The
    // tolerance of one pixel leaves room for rounding to whole pixels.
    EXPECT_NEAR(first.width(), trackWidth * 15 / 20.0, 1.0);
    const int y = first.center().y();
    int painted = 0;
    // The scan runs along the whole track, past the end of the bar, so a bar painted too long
    // raises the count just as one too short lowers it.
    for (int x = first.left(); x < first.left() + trackWidth; ++x)
        if (image.pixel(x, y) == kit::toneColor(kit::Tone::Green))
            ++painted;
    EXPECT_NEAR(painted, trackWidth * 0.75, 2.0);
    EXPECT_EQ(image.pixel(chart.barRect(1).center()), kit::toneColor(kit::Tone::Red));
    EXPECT_EQ(chart.accessibleName(), QStringLiteral("Moyennes par classe"));
    EXPECT_EQ(chart.accessibleDescription(), QStringLiteral("6ème A : 15/20 ; 5ème B : 5/20"));
}

} // namespace
