/*
 * Lays out the founder's strategic figures as a column of cards, from finances to governance
 * alerts. The constructor gives the frame its texts and cached view and calls reload; build then
 * passes one JSON object to six builders, which read separate parts of it and share no state.
 * Verdicts such as profitable or healthy come from the server as flags, whereas overruns and class
 * averages are compared with their thresholds here.
 */
#include "ui/screens/dashboards/StrategieScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/kit/Style.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/CachedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::dashboards {

using namespace figures;
using kit::Tone;

namespace {

// A text in bold followed by a plain one, each shown as written.
QWidget* boldThen(const QString& bold, const QString& rest) {
    // The returned widget has no parent yet; the layout or line it is put into takes it over. It
    // exists as two labels because a plain label has one font for its whole text.
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QLabel* strong = kit::plainLabel(bold);
    // The label's font is copied, changed and set back, since font() gives read access only. Doing
    // it through the font and not through markup keeps characters such as "<" in the server's text
    // literal.
    QFont font = strong->font();
    font.setBold(true);
    strong->setFont(font);
    QLabel* tail = kit::plainLabel(rest);
    // The tail alone wraps, and its stretch gives it the width left by the bold part, so a long
    // message grows downwards beside its title.
    tail->setWordWrap(true);
    row->addWidget(strong);
    row->addWidget(tail, 1);
    return line;
}

} // namespace

// The empty second field leaves this screen without the line that the daily dashboard fills with
// the date. A context without cached views passes a null view.
StrategieScreen::StrategieScreen(shell::AppContext& context, QWidget* parent)
    : DashboardScreen(context,
                      Frame{QStringLiteral("Vue stratégique"), {}, context.views ? &context.views->strategie : nullptr,
                            QStringLiteral("Chargement de la vue stratégique…"),
                            QStringLiteral("Actualiser la vue stratégique")},
                      parent) {
    // Called once the base part is complete, so that a virtual call to build reaches this class.
    reload();
}

// The call order is the order of the cards on the page. Each builder copes with its own missing
// data, so none depends on an earlier one having run.
void StrategieScreen::build(const QJsonObject& view) {
    questionCard(QStringLiteral(
        "L'établissement est-il bien géré, rentable, et capable d'améliorer le niveau des élèves\u00a0?"));
    buildFinances(view);
    buildCollection(view);
    buildExpenses(view);
    buildBudget(view);
    buildTeaching(view);
    buildGovernance(view);
}

// Builds three tiles, result, treasury and payroll, from three objects nested under "finances".
// They are kept in variables because each gets a caption before it goes into the grid.
void StrategieScreen::buildFinances(const QJsonObject& view) {
    const QJsonObject finances = objectAt(view, QStringLiteral("finances"));
    const QJsonObject month = objectAt(finances, QStringLiteral("mois_en_cours"));
    const QJsonObject treasury = objectAt(finances, QStringLiteral("tresorerie"));
    const QJsonObject payroll = objectAt(finances, QStringLiteral("masse_salariale"));
    kit::Card* card = addSection(QStringLiteral("Finances — résultat & trésorerie"));

    // Sign and colour follow the server's flag and not the amount itself. A missing flag counts as
    // false, which gives a red tile without the plus sign.
    const bool profitable = month.value(QStringLiteral("beneficiaire")).toBool();
    kit::StatTile* result =
        tile(QStringLiteral("Résultat du mois"),
             (profitable ? QStringLiteral("+") : QString()) + amountAt(month, QStringLiteral("resultat")),
             profitable ? Tone::Green : Tone::Red);
    // The caption shows the two amounts behind the result, money received and money spent, so the
    // reader can see where it comes from.
    result->setCaption(amountAt(month, QStringLiteral("revenus")) + QStringLiteral(" encaissés · ") +
                       amountAt(month, QStringLiteral("depenses")) + QStringLiteral(" dépensés"));
    kit::StatTile* total = tile(QStringLiteral("Trésorerie totale"), amountAt(treasury, QStringLiteral("total")),
                                Tone::Green);
    total->setCaption(QStringLiteral("Caisse ") + amountAt(treasury, QStringLiteral("caisse")) +
                      QStringLiteral(" · Banque ") + amountAt(treasury, QStringLiteral("banque")) +
                      QStringLiteral(" · MM ") + amountAt(treasury, QStringLiteral("mobile_money")));
    // One flag drives both the tone and the word in the caption, which therefore agree: green with
    // "(sain)", gold with "(à surveiller)". A missing flag reads as the second.
    const bool healthy = payroll.value(QStringLiteral("sain")).toBool();
    kit::StatTile* salaries = tile(QStringLiteral("Masse salariale"), amountAt(payroll, QStringLiteral("total")),
                                   healthy ? Tone::Green : Tone::Gold);
    salaries->setCaption(countAt(payroll, QStringLiteral("ratio_revenus")) + QStringLiteral("% des revenus ") +
                         (healthy ? QStringLiteral("(sain)") : QStringLiteral("(à surveiller)")));
    card->addWidget(tiles({result, total, salaries}, 3));
}

// Shows the totals, then the paid and owed split, then the overdue band, then the largest debtors.
// The last three appear only when there is something to show.
void StrategieScreen::buildCollection(const QJsonObject& view) {
    const QJsonObject collection = objectAt(view, QStringLiteral("recouvrement"));
    kit::Card* card = addSection(QStringLiteral("Recouvrement"));
    // Paid and owed are kept as numbers because they feed both the tiles and the bar; the expected
    // total and the rate are displayed as the server gives them and not recomputed.
    const double paid = numberAt(collection, QStringLiteral("total_paye"));
    const double owed = numberAt(collection, QStringLiteral("reste"));
    card->addWidget(tiles({tile(QStringLiteral("Attendu"), amountAt(collection, QStringLiteral("total_attendu"))),
                           tile(QStringLiteral("Encaissé"), amountText(paid), Tone::Green),
                           tile(QStringLiteral("Reste dû"), amountText(owed), Tone::Red),
                           tile(QStringLiteral("Taux"), percentAt(collection, QStringLiteral("taux")))}));
    // The bar needs at least one positive part. With nothing paid and 500 owed it is drawn
    // entirely red; with both at zero it is omitted.
    if (paid > 0 || owed > 0) {
        auto* rate = new kit::ShareBar(QStringLiteral("Taux de recouvrement"));
        rate->setShares({{QStringLiteral("Encaissé"), paid, amountText(paid), Tone::Green},
                         {QStringLiteral("Reste dû"), owed, amountText(owed), Tone::Red}});
        card->addWidget(rate);
    }
    const QJsonObject overdue = objectAt(collection, QStringLiteral("echeances_en_retard"));
    const double count = numberAt(overdue, QStringLiteral("nombre"));
    // The red band exists only when at least one instalment is late.
    if (count > 0) {
        auto* band = new QWidget;
        auto* row = new QHBoxLayout(band);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch makes the sentence take the free width, which pushes the amount and the link
        // to the right edge.
        row->addWidget(boldThen(countText(count), QStringLiteral(" échéance(s) en retard")), 1);
        row->addWidget(figureText(amountAt(overdue, QStringLiteral("montant")), Tone::Red));
        row->addWidget(link(QStringLiteral("Voir →"), QStringLiteral("Voir les échéances en retard"),
                            QStringLiteral("/debiteurs")));
        card->addWidget(toneLine(Tone::Red, band));
    }
    const QJsonArray debtors = listAt(collection, QStringLiteral("top_debiteurs"));
    // Keeps the first five debtors in the server's order, which is not checked or sorted here.
    // There is no message for an empty list.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, debtors.size()); ++i) {
        const QJsonObject debtor = debtors[i].toObject();
        card->addWidget(pupilLine(debtor, figureText(amountAt(debtor, QStringLiteral("reste")), Tone::Red)));
    }
}

void StrategieScreen::buildExpenses(const QJsonObject& view) {
    const QJsonObject expenses = objectAt(view, QStringLiteral("depenses"));
    kit::Card* card = addSection(QStringLiteral("Dépenses"));
    // Read as a number because it sets the tone as well as the text: one line over budget is
    // enough for red, zero is green.
    const double over = numberAt(expenses, QStringLiteral("lignes_en_depassement"));
    card->addWidget(tiles({tile(QStringLiteral("En attente"), countAt(expenses, QStringLiteral("en_attente")), Tone::Gold),
                           tile(QStringLiteral("Validées ce mois"), countAt(expenses, QStringLiteral("validees_ce_mois")),
                                Tone::Green),
                           tile(QStringLiteral("Rejetées ce mois"), countAt(expenses, QStringLiteral("rejetees_ce_mois"))),
                           tile(QStringLiteral("Lignes en dépassement"), countText(over),
                                over > 0 ? Tone::Red : Tone::Green)}));
}

void StrategieScreen::buildBudget(const QJsonObject& view) {
    // Without a budget object the card is not created at all, so its title never stands over empty
    // tiles.
    if (!view.value(QStringLiteral("budget")).isObject())
        return;
    const QJsonObject budget = objectAt(view, QStringLiteral("budget"));
    kit::Card* card = addSection(QStringLiteral("Budget ") + textAt(budget, QStringLiteral("libelle")));
    card->addWidget(tiles({tile(QStringLiteral("Consommé"), percentAt(budget, QStringLiteral("consomme_pourcent"))),
                           tile(QStringLiteral("Écart"), amountAt(budget, QStringLiteral("ecart")))},
                          2));
}

// Shows the school's average and the count of struggling pupils, then up to eight classes, first
// as text lines and then as a chart.
void StrategieScreen::buildTeaching(const QJsonObject& view) {
    const QJsonObject teaching = objectAt(view, QStringLiteral("pedagogie"));
    kit::Card* card = addSection(QStringLiteral("Pédagogie"));
    card->addWidget(tiles({tile(QStringLiteral("Moyenne générale"), markAt(teaching, QStringLiteral("moyenne_generale"))),
                           tile(QStringLiteral("Élèves en difficulté"),
                                countAt(teaching, QStringLiteral("eleves_en_difficulte")), Tone::Gold)},
                          2));
    const QJsonArray classes = listAt(teaching, QStringLiteral("moyennes_par_classe"));
    QList<kit::BarList::Bar> bars;
    for (qsizetype i = 0; i < std::min<qsizetype>(8, classes.size()); ++i) {
        const QJsonObject entry = classes[i].toObject();
        // The size and average sit in the nested "classe" object, while className is given the
        // whole entry. Passing one for the other would read the wrong level.
        const QJsonObject klass = objectAt(entry, QStringLiteral("classe"));
        const QString name = className(entry);
        const QString mark = markAt(klass, QStringLiteral("moyenne"));
        card->addWidget(listLine(plain(name + QStringLiteral(" (") + countAt(klass, QStringLiteral("effectif")) +
                                       QStringLiteral(" élèves)")),
                                 figureText(mark)));
        // The average is read a second time as a number, because the text in mark cannot be
        // plotted. A class without a numeric average keeps its line but gets no bar, so it is not
        // drawn as a zero. The limit is strict: 9.9 is red, 10 is green.
        if (const std::optional<double> average = numberOf(klass.value(QStringLiteral("moyenne"))))
            bars.append({name, *average, mark, *average < 10 ? Tone::Red : Tone::Green});
    }
    // The chart is added after the loop so that it stands below the complete list; when no class
    // has an average it is left out.
    if (!bars.isEmpty())
        card->addWidget(marksChart(QStringLiteral("Moyennes par classe"), bars));
}

void StrategieScreen::buildGovernance(const QJsonObject& view) {
    const QJsonObject governance = objectAt(view, QStringLiteral("gouvernance_alertes"));
    kit::Card* card = addSection(QStringLiteral("Gouvernance & alertes"));
    // Kept as a raw value because its type matters: an object holds the score inside it, and
    // anything else, null included, is shown as a dash and not as a score of 0.
    const QJsonValue score = governance.value(QStringLiteral("score_financier"));
    card->addWidget(
        tiles({tile(QStringLiteral("Score financier"),
                    score.isObject() ? countAt(score.toObject(), QStringLiteral("score")) : QStringLiteral("—")),
               tile(QStringLiteral("Alertes critiques"),
                    countAt(governance, QStringLiteral("alertes_financieres_critiques"))),
               tile(QStringLiteral("Pointages non traités"),
                    countAt(governance, QStringLiteral("alertes_pointage_non_traitees")))},
              3));
    const QJsonArray alerts = listAt(governance, QStringLiteral("alertes_financieres"));
    // Unlike the debtors and classes, the alerts are not cut to a maximum. They share one gold
    // tone, since no level is read from them here.
    for (const QJsonValue& value : alerts) {
        const QJsonObject alert = value.toObject();
        card->addWidget(toneLine(Tone::Gold, boldThen(textAt(alert, QStringLiteral("titre")),
                                                      QStringLiteral(" — ") + textAt(alert, QStringLiteral("message")))));
    }
    if (alerts.isEmpty())
        card->addWidget(emptyText(QStringLiteral("Aucune alerte financière ouverte.")));
}

} // namespace brevaro::screens::dashboards
