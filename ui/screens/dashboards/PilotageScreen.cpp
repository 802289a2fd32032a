/*
 * Turns the server's JSON view of a school day into a page of cards: alerts, pending actions,
 * treasury, debt collection, expenses, budget, staff and school life. The constructor hands the
 * frame its texts and the cached view, then calls reload; build receives the resulting JSON object
 * and passes the same object to one builder per section. The builders share no state: each reads
 * its own part of the object and adds a card, so their call order is the page order. Two static
 * helpers produce the date line and the address an action leads to.
 */
#include "ui/screens/dashboards/PilotageScreen.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/French.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/CachedView.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brevaro::screens::dashboards {

using namespace figures;
using kit::Tone;

namespace {

// Used twice on the same badge, as the tooltip and as the accessible description, so that a screen
// reader gives the same explanation as the mouse.
const QString kSoonTooltip = QStringLiteral("Écran pas encore disponible hors ligne sur Desktop");

// What encodeURIComponent leaves as it is, beside letters and digits.
const QByteArray kUriComponentKept = "-_.!~*'()";

// Encodes text as UTF-8 percent escapes for use as one query value: "/today" becomes "%2Ftoday"
// and "é" becomes "%C3%A9". The encoded bytes are pure ASCII, so reading them back as Latin-1
// loses nothing.
QString uriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kUriComponentKept));
}

// Maps the server's alert level to a colour. The match is exact and case-sensitive, and a level
// that is neither "danger" nor "warning", including a missing one, ends up green.
Tone alertTone(const QString& niveau) {
    if (niveau == QLatin1String("danger"))
        return Tone::Red;
    if (niveau == QLatin1String("warning"))
        return Tone::Gold;
    return Tone::Green;
}

// Gold (or red) above 0, the quiet grey at 0.
Tone whenAbove0(double value, Tone tone) {
    // The comparison is strict, so a negative value gets the grey as well.
    return value > 0 ? tone : Tone::Neutral;
}

// The day is taken in UTC in both branches, so the date changes at midnight UTC whatever the
// computer's time zone. The application clock is preferred because it can differ from the system
// clock, which serves when the context has none.
QDate todayOf(const shell::AppContext& context) {
    return context.clock ? context.clock->now().toUTC().date() : QDateTime::currentDateTimeUtc().date();
}

} // namespace

// Splits the long date on spaces, raises the first letter of each word and joins the words again:
// "lundi 15 septembre" gives "Lundi 15 Septembre". A digit has no upper case, so the day number
// passes through unchanged.
QString PilotageScreen::dateLine(const QDate& day) {
    QStringList words = runtime::formatLongDay(day).split(QLatin1Char(' '));
    // Two spaces in a row would yield an empty word, and word[0] must not be touched on an empty
    // string; the empty words are kept so that the join restores the same spacing.
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// Looks for the action's screen name first and falls back on its key. An empty result is a normal
// answer: buildActions then shows a badge in place of a link.
QString PilotageScreen::actionAddress(const QJsonObject& action) {
    // The keys are screen names as the server sends them for the mobile application, the values
    // are desktop routes. The table is static, so it is built once, on the first call. To give a
    // further action a link, add its screen name here.
    static const QHash<QString, QString> byScreen{
        {QStringLiteral("signalements"), QStringLiteral("/signalement")},
        {QStringLiteral("cloture-caisse"), QStringLiteral("/cloture-caisse")},
        {QStringLiteral("impayes"), QStringLiteral("/debiteurs")},
        {QStringLiteral("wave"), QStringLiteral("/depots-wave")},
        {QStringLiteral("presences-eleves"), QStringLiteral("/justifications")},
        {QStringLiteral("depenses"), QStringLiteral("/depenses")},
    };
    // A name absent from the table gives an empty string, which lets the lookup go on to the key
    // below.
    const QString screen = byScreen.value(textAt(action, QStringLiteral("mobile_screen")));
    if (!screen.isEmpty())
        return screen;
    // This action has no desktop screen of its own and opens a web page inside the application.
    // Path and label are both encoded because a raw "&" or "=" in the label would break the query;
    // the address starts with "/page-web?path=%2Ftoday&label=".
    if (textAt(action, QStringLiteral("key")) == QLatin1String("instructions_bureaux"))
        return QStringLiteral("/page-web?path=") + uriComponent(QStringLiteral("/today")) + QStringLiteral("&label=") +
               uriComponent(textAt(action, QStringLiteral("label")));
    return {};
}

// The date line is computed once, when the screen is created. A context without cached views
// passes a null view to the frame.
PilotageScreen::PilotageScreen(shell::AppContext& context, QWidget* parent)
    : DashboardScreen(context,
                      Frame{QStringLiteral("Tableau de bord"), dateLine(todayOf(context)),
                            context.views ? &context.views->pilotage : nullptr,
                            QStringLiteral("Chargement du tableau de bord…"),
                            QStringLiteral("Actualiser le tableau de bord")},
                      parent) {
    // Started here and not in the base constructor, because a virtual call made while the base is
    // under construction cannot reach this class's build.
    reload();
}

// Alerts and actions share one row, collection and expenses another; the row must exist before its
// two builders run. The remaining sections take no row.
void PilotageScreen::build(const QJsonObject& view) {
    questionCard(QStringLiteral("Que devez-vous piloter aujourd'hui\u00a0?"));
    QHBoxLayout* first = addRow();
    buildAlerts(view, first);
    buildActions(view, first);
    buildTreasury(view);
    QHBoxLayout* second = addRow();
    buildCollection(view, second);
    buildExpenses(view, second);
    buildBudget(view);
    buildStaff(view);
    buildSchoolLife(view);
}

void PilotageScreen::buildAlerts(const QJsonObject& view, QHBoxLayout* row) {
    kit::Card* card = addSection(QStringLiteral("Alertes prioritaires"), row);
    const QJsonArray alerts = listAt(view, QStringLiteral("alertes"));
    for (const QJsonValue& value : alerts) {
        // An entry that is not an object converts to an empty one, so it still produces a line,
        // with the default green tone.
        const QJsonObject alert = value.toObject();
        card->addWidget(toneLine(alertTone(textAt(alert, QStringLiteral("niveau"))),
                                 plain(textAt(alert, QStringLiteral("message")))));
    }
    if (alerts.isEmpty())
        card->addWidget(emptyText(QStringLiteral("Aucune alerte prioritaire pour aujourd'hui.")));
    // The spare height goes below the content, so the lines stay at the top when the neighbouring
    // card in the row is taller.
    card->body()->addStretch(1);
}

// Builds one line per action: count and label on the left, and on the right either a link or a
// "Bientôt" badge, depending on what actionAddress returns.
void PilotageScreen::buildActions(const QJsonObject& view, QHBoxLayout* row) {
    kit::Card* card = addSection(QStringLiteral("Actions à traiter"), row);
    const QJsonArray actions = listAt(view, QStringLiteral("actions_a_traiter"));
    for (const QJsonValue& value : actions) {
        const QJsonObject action = value.toObject();
        const QString label = textAt(action, QStringLiteral("label"));
        // Count and label are grouped in a widget of their own because listLine takes one widget
        // for each side. Its margins are zero so that the group adds no indent of its own.
        auto* left = new QWidget;
        auto* line = new QHBoxLayout(left);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* count = new kit::Badge(countAt(action, QStringLiteral("count")), Tone::Neutral);
        count->setObjectName(QStringLiteral("actionCount"));
        line->addWidget(count);
        // The stretch of 1 gives the label the width that the count badge leaves.
        line->addWidget(plain(label), 1);
        const QString address = actionAddress(action);
        QWidget* right = nullptr;
        if (!address.isEmpty()) {
            right = link(QStringLiteral("Ouvrir →"), QStringLiteral("Ouvrir : ") + label, address);
        } else {
            auto* soon = new kit::Badge(QStringLiteral("Bientôt"), Tone::Neutral);
            soon->setToolTip(kSoonTooltip);
            // The visible word is the same on every such line, so the label is added to the
            // accessible name to tell the lines apart.
            soon->setAccessibleName(QStringLiteral("Bientôt : ") + label);
            soon->setAccessibleDescription(kSoonTooltip);
            right = soon;
        }
        card->addWidget(listLine(left, right));
    }
    if (actions.isEmpty())
        card->addWidget(emptyText(QStringLiteral("Rien à traiter pour le moment.")));
    card->body()->addStretch(1);
}

// The three balances are read as numbers, not as ready text, because they are added, compared with
// 0 and drawn as shares further down.
void PilotageScreen::buildTreasury(const QJsonObject& view) {
    const QJsonObject treasury = objectAt(view, QStringLiteral("tresorerie"));
    kit::Card* card = addSection(QStringLiteral("Trésorerie"));
    const double cash = numberAt(treasury, QStringLiteral("caisse"));
    const double bank = numberAt(treasury, QStringLiteral("banque"));
    const double mobile = numberAt(treasury, QStringLiteral("mobile_money"));
    // Bank and mobile money are merged in one tile but stay separate in the bar below: with 300 in
    // the bank and 200 on mobile, the tile shows 500 and the bar has parts of 300 and 200.
    card->addWidget(tiles({tile(QStringLiteral("Encaissé aujourd'hui"), amountAt(treasury, QStringLiteral("paiements_jour")),
                                Tone::Gold),
                           tile(QStringLiteral("Encaissé ce mois"), amountAt(treasury, QStringLiteral("paiements_mois"))),
                           tile(QStringLiteral("Caisse"), amountText(cash), Tone::Neutral),
                           tile(QStringLiteral("Banque + Mobile"), amountText(bank + mobile), Tone::Neutral)}));
    const double cancelled = numberAt(treasury, QStringLiteral("paiements_annules_mois"));
    // The warning line appears from the first cancelled payment; with none the card stays silent
    // instead of showing a zero.
    if (cancelled > 0)
        card->addWidget(toneLine(Tone::Gold, plain(countText(cancelled) +
                                                   QStringLiteral(" paiement(s) annulé(s) ce mois — à vérifier."))));
    // One positive balance is enough to draw the split. With all three at zero there would be
    // nothing to divide, so the bar is left out.
    if (cash > 0 || bank > 0 || mobile > 0) {
        auto* split = new kit::ShareBar(QStringLiteral("Répartition de la trésorerie"));
        split->setShares({{QStringLiteral("Caisse"), cash, amountText(cash), Tone::Gold},
                          {QStringLiteral("Banque"), bank, amountText(bank), Tone::Green},
                          {QStringLiteral("Mobile Money"), mobile, amountText(mobile), Tone::Neutral}});
        card->addWidget(split);
    }
}

void PilotageScreen::buildCollection(const QJsonObject& view, QHBoxLayout* row) {
    const QJsonObject collection = objectAt(view, QStringLiteral("recouvrement"));
    kit::Card* card = addSection(QStringLiteral("Recouvrement"), row);
    const double overdue = numberAt(collection, QStringLiteral("total_en_retard"));
    card->addWidget(tiles({tile(QStringLiteral("Total en retard"), amountText(overdue), Tone::Red),
                           tile(QStringLiteral("Relancés aujourd'hui"),
                                countAt(collection, QStringLiteral("relancees_aujourdhui")), Tone::Neutral)},
                          2));
    const QJsonArray instalments = listAt(collection, QStringLiteral("echeances_en_retard"));
    // Shows at most the first five instalments, in the order the server sent them. The explicit
    // qsizetype is needed because std::min wants both arguments of one type, and 5 is an int.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, instalments.size()); ++i) {
        const QJsonObject instalment = instalments[i].toObject();
        card->addWidget(pupilLine(instalment, figureText(amountAt(instalment, QStringLiteral("reste")), Tone::Red)));
    }
    if (instalments.isEmpty())
        card->addWidget(emptyText(QStringLiteral("Aucune échéance en retard.")));
    // The link depends on the overdue total and not on the list, so it can appear even when the
    // list is empty, and it is there with fewer than five lines too.
    if (overdue > 0)
        card->addWidget(link(QStringLiteral("Voir tout →"), QStringLiteral("Voir toutes les échéances en retard"),
                             QStringLiteral("/debiteurs")),
                        0);
    card->body()->addStretch(1);
}

void PilotageScreen::buildExpenses(const QJsonObject& view, QHBoxLayout* row) {
    const QJsonObject expenses = objectAt(view, QStringLiteral("depenses"));
    kit::Card* card = addSection(QStringLiteral("Dépenses"), row);
    card->addWidget(tiles({tile(QStringLiteral("En attente"), countAt(expenses, QStringLiteral("en_attente")), Tone::Gold),
                           tile(QStringLiteral("Approuvées"), countAt(expenses, QStringLiteral("approuvees_mois"))),
                           tile(QStringLiteral("Rejetées"), countAt(expenses, QStringLiteral("rejetees_mois")),
                                Tone::Neutral)},
                          3));
    const QJsonArray categories = listAt(expenses, QStringLiteral("par_categorie_mois"));
    // Filled in the same loop that adds the text lines, so the chart keeps their order and comes
    // after the last of them. Without categories there is neither line nor chart.
    QList<kit::BarList::Bar> bars;
    for (const QJsonValue& value : categories) {
        const QJsonObject category = value.toObject();
        const QString name = textAt(category, QStringLiteral("categorie"));
        const double total = numberAt(category, QStringLiteral("total"));
        card->addWidget(listLine(plain(name), figureText(amountText(total))));
        bars.append({name, total, amountText(total), Tone::Gold});
    }
    if (!bars.isEmpty()) {
        auto* chart = new kit::BarList(QStringLiteral("Dépenses du mois par catégorie"));
        chart->setBars(bars);
        card->addWidget(chart);
    }
    card->body()->addStretch(1);
}

void PilotageScreen::buildBudget(const QJsonObject& view) {
    // A missing or null budget removes the whole section. The test is made on the raw value,
    // before the card is added, so that no empty card is left on the page.
    if (!view.value(QStringLiteral("budget")).isObject())
        return;
    const QJsonObject budget = objectAt(view, QStringLiteral("budget"));
    kit::Card* card = addSection(QStringLiteral("Budget du mois"));
    const double planned = numberAt(budget, QStringLiteral("prevu"));
    const double actual = numberAt(budget, QStringLiteral("reel"));
    const double over = numberAt(budget, QStringLiteral("lignes_en_depassement"));
    card->addWidget(tiles({tile(QStringLiteral("Prévu"), amountText(planned)),
                           tile(QStringLiteral("Réel"), amountText(actual)),
                           tile(QStringLiteral("Lignes en dépassement"), countText(over),
                                over > 0 ? Tone::Red : Tone::Green)},
                          3));
    // Guards the division below: without a planned amount there is no percentage to give, and the
    // tiles stand alone.
    if (planned > 0) {
        const double share = actual / planned * 100;
        auto* consumption = new kit::ShareBar(QStringLiteral("Consommation du budget"));
        // The bar is capped but the label is not. With 100 planned and 120 spent, share is 120:
        // the consumed part is drawn as 100, the available part as 0, and the label reads 120 % in
        // red. The colour uses the unrounded share, so 100.4 is already red although its label
        // rounds to 100.
        consumption->setShares(
            {{QStringLiteral("Consommé"), std::min(actual, planned), countText(std::round(share)) + QStringLiteral(" %"),
              share > 100 ? Tone::Red : Tone::Green},
             {QStringLiteral("Disponible"), std::max(0.0, planned - actual), amountText(std::max(0.0, planned - actual)),
              Tone::Neutral}});
        card->addWidget(consumption);
    }
}

void PilotageScreen::buildStaff(const QJsonObject& view) {
    const QJsonObject staff = objectAt(view, QStringLiteral("personnel"));
    const QJsonObject payslips = objectAt(staff, QStringLiteral("fiches_paie"));
    kit::Card* card = addSection(QStringLiteral("Personnel"));
    auto* counters = new QWidget;
    auto* line = new QHBoxLayout(counters);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Pairs each JSON key with the word shown after its count. The words begin with a space
    // because they are appended straight to the number, as in "12 actifs".
    for (const auto& [key, word] : {std::pair{"total_actif", " actifs"}, std::pair{"titulaires", " titulaires"},
                                    std::pair{"vacataires", " vacataires"}, std::pair{"contractuels", " contractuels"}})
        line->addWidget(new kit::Badge(countAt(staff, QLatin1String(key)) + QLatin1String(word), Tone::Neutral));
    // Takes the leftover width, which keeps the badges together on the left at their natural size.
    line->addStretch(1);
    card->addWidget(counters);
    const double waiting = numberAt(payslips, QStringLiteral("en_attente"));
    // The waiting count goes through a number because it also decides the tone, gold above 0 and
    // grey at 0. The last tile joins three amounts, bonuses, advances and deductions, in the order
    // its title announces.
    card->addWidget(tiles({tile(QStringLiteral("Fiches en attente"), countText(waiting), whenAbove0(waiting, Tone::Gold)),
                           tile(QStringLiteral("Payées"), countAt(payslips, QStringLiteral("payees")), Tone::Green),
                           tile(QStringLiteral("Masse salariale"), amountAt(payslips, QStringLiteral("masse_salariale_nette"))),
                           tile(QStringLiteral("Primes/Avances/Retenues"),
                                amountAt(payslips, QStringLiteral("primes_mois")) + QStringLiteral(" / ") +
                                    amountAt(payslips, QStringLiteral("avances_mois")) + QStringLiteral(" / ") +
                                    amountAt(payslips, QStringLiteral("retenues_mois")))}));
}

// One card draws on two separate parts of the view, discipline above the rule and communication
// below it.
void PilotageScreen::buildSchoolLife(const QJsonObject& view) {
    const QJsonObject discipline = objectAt(view, QStringLiteral("discipline"));
    const QJsonObject communication = objectAt(view, QStringLiteral("communication"));
    kit::Card* card = addSection(QStringLiteral("Vie scolaire — aujourd'hui"));
    // Absences and untreated notes are read as numbers since they choose their tile's tone; the
    // late arrivals are always neutral and can be read directly as text.
    const double absences = numberAt(discipline, QStringLiteral("absences_eleves_jour"));
    const double notes = numberAt(discipline, QStringLiteral("billets_absence_non_traites"));
    card->addWidget(tiles({tile(QStringLiteral("Absences"), countText(absences), whenAbove0(absences, Tone::Red)),
                           tile(QStringLiteral("Retards"), countAt(discipline, QStringLiteral("retards_eleves_jour")),
                                Tone::Neutral),
                           tile(QStringLiteral("Billets à traiter"), countText(notes), whenAbove0(notes, Tone::Gold))},
                          3));
    auto* rule = new QFrame;
    rule->setProperty("kitRole", QStringLiteral("rule"));
    card->addWidget(rule);
    card->addWidget(subtitle(QStringLiteral("Communication")));
    const double sms = numberAt(communication, QStringLiteral("solde_sms"));
    // A balance of 49 turns the tile red, while 50 passes no tone and leaves the choice to the
    // tile. The first branch names std::optional<Tone> because the conditional could not find a
    // common type for a bare Tone and std::nullopt.
    card->addWidget(tiles({tile(QStringLiteral("Solde SMS"), countText(sms),
                                sms < 50 ? std::optional<Tone>(Tone::Red) : std::nullopt),
                           tile(QStringLiteral("Envoyés"), countAt(communication, QStringLiteral("sms_envoyes_jour")),
                                Tone::Neutral),
                           tile(QStringLiteral("Relances"), countAt(communication, QStringLiteral("relances_envoyees_jour")),
                                Tone::Neutral)},
                          3));
}

} // namespace brevaro::screens::dashboards
