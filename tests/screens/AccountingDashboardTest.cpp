/*
 * Feeds JSON views to the cashier dashboard and checks the widgets built from them: figure tiles
 * with their tones, links, the alert card and the bar that splits the day's takings. Each view
 * gets its own rig and screen, so nothing carries over from one case to the next. Expected amounts
 * come from the runtime formatter and are compared with the text on screen. Absent or wrongly
 * typed fields have to give zeros, or no card and no bar.
 */
#include "tests/screens/DashboardFixture.h"
#include "ui/runtime/French.h"
#include "ui/screens/cashier/AccountingDashboardScreen.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::screens::testing;
using brevaro::screens::cashier::AccountingDashboardScreen;

namespace {

// Text that is not valid JSON gives an empty object without an error, so a typing slip in one of
// the literals would act like the view {}.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Leaves separators and suffix to the formatter, so the tests do not repeat its layout by hand.
QString francs(double amount) {
    return runtime::formatAmount(amount, runtime::Suffix::F);
}

// Must match the tile labels of the figures table in the first test, letter for letter, since
// tiles are looked up by label.
const QStringList kAllFigures = {
    "Encaissé aujourd'hui", "Paiements du jour", "Espèces du jour",  "Wave du jour",
    "Reste à recouvrer",    "Élèves non soldés", "Absents débiteurs", "Signalements",
    "Wave en attente",      "Relances du jour",  "Reliquats à faire", "Dépôt Wave attente"};

// Returns nullptr when the screen has no alert card, which several cases expect, so callers check
// the result before using it.
kit::Card* alertCard(const AccountingDashboardScreen& screen) {
    return screen.sections()->findChild<kit::Card*>(QStringLiteral("alerts"));
}

TEST(AccountingDashboard, AFullViewWithItsSectionsFiguresHighlightsAndLinks) {
    // Declared before the screen, so the rig is destroyed after it.
    DashboardRig d;
    // The values include two edge cases: 1234567.6 must show rounded as 1234568, and the debtors'
    // count arrives as the text "3" and still has to be read as a number.
    auto screen = d.shown<AccountingDashboardScreen>(parse(R"({"kpis": {
        "encaissements_jour": 1234567.6, "nb_paiements_jour": 14, "especes_jour": 800000, "wave_jour": 300000,
        "reste_a_recouvrer": 25000, "eleves_non_soldes": 0, "absents_debiteurs": "3", "signalements_ouverts": 2,
        "wave_en_attente": 5, "relances_jour": 4, "reliquats_a_completer": 0, "montant_depot_wave_attente": 42000}})"));
    EXPECT_EQ(screen->header()->title(), QStringLiteral("Accueil caisse"));
    EXPECT_EQ(screen->header()->subtitle(), QStringLiteral("Encaissements & recouvrement"));
    // The JSON holds no date, so the time and the offline note come from the rig.
    EXPECT_EQ(screen->ageBadge()->text(), QStringLiteral("Données du 15 sept., 14:05 · hors ligne"));
    const QStringList texts = textsOf(screen->sections());
    for (const char* section : {"Activité du jour", "Global & recouvrement", "Suivi Wave & relances"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(section))) << section;

    // Gold is not simply "above zero": the four gold figures are positive, but so are the 4
    // reminders and the 42000 deposit, which stay ink. The unsettled pupils are at 0 and stay ink
    // as well.
    const struct {
        const char* label;
        QString value;
        const char* tone;
    } figures[] = {
        {"Encaissé aujourd'hui", francs(1234568), "ink"},
        {"Paiements du jour", "14", "ink"},
        {"Espèces du jour", francs(800000), "ink"},
        {"Wave du jour", francs(300000), "ink"},
        {"Reste à recouvrer", francs(25000), "gold"},
        {"Élèves non soldés", "0", "ink"},
        {"Absents débiteurs", "3", "gold"},
        {"Signalements", "2", "gold"},
        {"Wave en attente", "5", "gold"},
        {"Relances du jour", "4", "ink"},
        {"Reliquats à faire", "0", "ink"},
        {"Dépôt Wave attente", francs(42000), "ink"},
    };
    for (const auto& f : figures) {
        EXPECT_EQ(tileValue(screen.get(), QString::fromUtf8(f.label)), f.value) << f.label;
        EXPECT_EQ(tileTone(screen.get(), QString::fromUtf8(f.label)), QString::fromLatin1(f.tone)) << f.label;
    }
    EXPECT_EQ(alertCard(*screen), nullptr);

    const struct {
        const char* name;
        const char* text;
        const char* address;
    } links[] = {
        {"Ouvrir les paiements en attente", "Paiements en attente →", "/caissiere/inscriptions"},
        {"Ouvrir les absents débiteurs", "Débiteurs →", "/caissiere/debiteurs"},
        {"Ouvrir les dépôts Wave", "Dépôts Wave →", "/caissiere/depots-wave"},
    };
    for (const auto& l : links) {
        QPushButton* button = linkNamed(screen.get(), QString::fromUtf8(l.name));
        // Ends the test at a missing link, because the next lines dereference the button.
        ASSERT_NE(button, nullptr) << l.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(l.text));
        EXPECT_EQ(button->property("address").toString(), QString::fromLatin1(l.address));
    }
    EXPECT_EQ(screen->refreshButton()->text(), QStringLiteral("Actualiser"));
}

TEST(AccountingDashboard, TheAlertCardFollowsWhatTheViewHolds) {
    // The first three views give no card: no list, an empty one, and an object where a list
    // belongs. In the last, one urgent alert turns the whole card red while each dot keeps the
    // tone of its own alert, and the alert without a niveau gets gold.
    const struct {
        const char* name;
        const char* view;
        const char* title; // empty: no card
        const char* tone;
        QList<kit::Tone> dots;
        QStringList messages;
    } cases[] = {
        {"no alertes", R"({})", "", "", {}, {}},
        {"an empty list", R"({"alertes": []})", "", "", {}, {}},
        {"not a list", R"({"alertes": {"niveau": "urgent", "message": "Caisse"}})", "", "", {}, {}},
        {"one alert", R"({"alertes": [{"niveau": "normal", "message": "2 dépenses à approuver"}]})",
         "1 alerte à traiter", "gold", {kit::Tone::Gold}, {"2 dépenses à approuver"}},
        {"one urgent of three",
         R"({"alertes": [{"niveau": "normal", "message": "A"}, {"niveau": "urgent", "message": "<b>B</b>"},
                         {"message": "C"}]})",
         "3 alertes à traiter", "red", {kit::Tone::Gold, kit::Tone::Red, kit::Tone::Gold}, {"A", "<b>B</b>", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardRig d;
        auto screen = d.shown<AccountingDashboardScreen>(parse(c.view));
        kit::Card* card = alertCard(*screen);
        if (QByteArray(c.title).isEmpty()) {
            EXPECT_EQ(card, nullptr);
            // Moves on to the next view; a return here would drop the cases that do have a card.
            continue;
        }
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->property("tone").toString(), QString::fromLatin1(c.tone));
        const QStringList texts = textsOf(card);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title))) << texts.join(" | ").toStdString();
        QList<kit::Tone> dots;
        for (kit::ToneDot* dot : card->findChildren<kit::ToneDot*>())
            dots << dot->tone();
        // The comparison is ordered, so the dots have to follow the alerts: gold, red, gold.
        EXPECT_EQ(dots, c.dots);
        for (const QString& message : c.messages) {
            QLabel* line = labelWithText(card, message);
            ASSERT_NE(line, nullptr) << message.toStdString();
            // Alert text comes from the data and must appear as typed. Under Qt's automatic format
            // a label would render <b>B</b> as a bold B.
            EXPECT_EQ(line->textFormat(), Qt::PlainText);
        }
    }
}

TEST(AccountingDashboard, AViewWithoutKpisShowsZeros) {
    // The second view has kpis as a text and not an object; it must be treated like a missing one.
    for (const char* view : {R"({})", R"({"kpis": "rien"})"}) {
        DashboardRig d;
        auto screen = d.shown<AccountingDashboardScreen>(parse(view));
        for (const QString& label : kAllFigures) {
            const QString value = tileValue(screen.get(), label);
            // Amounts show a formatted zero and counts a bare 0. The label list does not say which
            // is which, so either is accepted.
            EXPECT_TRUE(value == francs(0) || value == QLatin1String("0")) << label.toStdString() << " " << view;
            EXPECT_EQ(tileTone(screen.get(), label), QStringLiteral("ink")) << label.toStdString();
        }
        EXPECT_EQ(screen->sections()->findChild<kit::ShareBar*>(), nullptr) << view;
    }
}

TEST(AccountingDashboard, TheDaysSplitIntoCashWaveAndTheRest) {
    // In the third case cash and Wave make 150000 against a total of 100000, so both are scaled by
    // 2/3 to 60000 and 40000, with nothing left over. In the fourth, cash of -10000 counts as 0
    // and the rest is 50000 - 20000 = 30000. With no split known, the whole total goes to the
    // rest.
    const struct {
        const char* name;
        double total, cash, wave;
        double expectCash, expectWave, expectOther;
    } cases[] = {
        {"a remainder", 100000, 60000, 25000, 60000, 25000, 15000},
        {"nothing else", 100000, 60000, 40000, 60000, 40000, 0},
        {"cash and Wave above the total", 100000, 90000, 60000, 60000, 40000, 0},
        {"a negative figure", 50000, -10000, 20000, 0, 20000, 30000},
        {"no split known", 50000, 0, 0, 0, 0, 50000},
    };
    for (const auto& c : cases) {
        const auto split = AccountingDashboardScreen::daySplit(c.total, c.cash, c.wave);
        EXPECT_DOUBLE_EQ(split.cash, c.expectCash) << c.name;
        EXPECT_DOUBLE_EQ(split.wave, c.expectWave) << c.name;
        EXPECT_DOUBLE_EQ(split.other, c.expectOther) << c.name;
    }

    // On screen: the three shares with their amount and part, none for a day at 0.
    DashboardRig d;
    auto screen = d.shown<AccountingDashboardScreen>(
        parse(R"({"kpis": {"encaissements_jour": 100000, "especes_jour": 60000, "wave_jour": 25000}})"));
    auto* bar = screen->sections()->findChild<kit::ShareBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleName(), AccountingDashboardScreen::kSplitTitle);
    // Fatal, because the loop below indexes three shares.
    ASSERT_EQ(bar->shares().size(), 3);
    const QStringList labels{"Espèces", "Wave", "Autres modes"};
    // Each percentage is the share of the 100000 total; the last one, 15000, is not in the JSON
    // but is what remains after cash and Wave.
    const QStringList values{francs(60000) + " · 60 %", francs(25000) + " · 25 %", francs(15000) + " · 15 %"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bar->shares()[i].label, labels[i]);
        EXPECT_EQ(bar->shares()[i].valueText, values[i]);
        EXPECT_TRUE(bar->accessibleDescription().contains(labels[i] + " : " + values[i]));
    }
    // The widths of the shares depend on the bar's geometry, so the screen is given a size and
    // shown before they are compared: 60 % has to be wider than 15 %.
    screen->resize(900, 700);
    screen->show();
    EXPECT_GT(bar->shareRect(0).width(), bar->shareRect(2).width());

    DashboardRig empty;
    // The total alone decides: at 0 there is no bar, even though 5000 in cash is reported.
    auto none = empty.shown<AccountingDashboardScreen>(
        parse(R"({"kpis": {"encaissements_jour": 0, "especes_jour": 5000}})"));
    EXPECT_EQ(none->sections()->findChild<kit::ShareBar*>(), nullptr);
}

} // namespace
