/*
 * Lays out the cashier's home page from one JSON view: alerts, the day's takings, what remains to
 * be collected, and Wave follow-up. The constructor hands the titles and the cached view to
 * DashboardScreen, adds a link to the header and then calls reload(). build() turns a view into
 * cards, one helper per section; the alerts are read from the view itself, the other three
 * sections from its "kpis" object. The tiles show the figures as received, while the bar of the
 * day's takings shows them after daySplit() has made them fit the total.
 */
#include "ui/screens/cashier/AccountingDashboardScreen.h"

#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/shell/AppContext.h"
#include "ui/sync/CachedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace brevaro::screens::cashier {

using namespace dashboards::figures;
using kit::Tone;

namespace {

const QString kPendingAddress = QStringLiteral("/caissiere/inscriptions");

// What waits on someone is written in gold, once there is something.
std::optional<Tone> highlighted(const QJsonObject& figures, const QString& key) {
    // A missing value and zero both give no tone, so the tile keeps its normal look. The test is
    // for non-zero, so a negative figure turns gold too.
    const std::optional<double> value = numberOf(figures.value(key));
    return value && *value != 0 ? std::optional<Tone>(Tone::Gold) : std::nullopt;
}

bool isUrgent(const QJsonObject& alert) {
    // The comparison is exact and case-sensitive; any other level, or none, is treated as an
    // ordinary alert.
    return textAt(alert, QStringLiteral("niveau")) == QLatin1String("urgent");
}

} // namespace

AccountingDashboardScreen::AccountingDashboardScreen(shell::AppContext& context, QWidget* parent)
    : DashboardScreen(context,
                      Frame{QStringLiteral("Accueil caisse"), QStringLiteral("Encaissements & recouvrement"),
                            context.views ? &context.views->comptable : nullptr,
                            QStringLiteral("Chargement du tableau de bord…"),
                            QStringLiteral("Actualiser le tableau de bord caisse")},
                      parent) {
    // Between the snapshot badge and "Actualiser".
    QPushButton* pending = link(QStringLiteral("Paiements en attente →"),
                                QStringLiteral("Ouvrir les paiements en attente"), kPendingAddress);
    QHBoxLayout* actions = header()->actionsLayout();
    // The link takes the refresh button's current position and pushes the button one place along.
    actions->insertWidget(actions->indexOf(refreshButton()), pending);
    // Comes last, when the header is complete. Virtual calls made from the base constructor would
    // not yet reach this class's overrides, so loading is started here.
    reload();
}

// The plural begins at two: 1 gives "1 alerte à traiter" and 3 gives "3 alertes à traiter".
QString AccountingDashboardScreen::alertTitle(qsizetype count) {
    return QString::number(count) + (count > 1 ? QStringLiteral(" alertes") : QStringLiteral(" alerte")) +
           QStringLiteral(" à traiter");
}

// Divides the day's total into cash, Wave and the rest, so that the three parts are never negative
// and add up to the total, itself raised to 0 if negative. With 12000 in total, 5000 in cash and
// 4000 by Wave, the rest is 3000.
AccountingDashboardScreen::DaySplit AccountingDashboardScreen::daySplit(double total, double cash, double wave) {
    total = std::max(0.0, total);
    cash = std::max(0.0, cash);
    wave = std::max(0.0, wave);
    // When the two modes exceed the total, both shrink by the same ratio and nothing is left for
    // the rest: 9000 in cash and 6000 by Wave against 12000 give a ratio of 0.8, hence 7200, 4800
    // and 0.
    if (cash + wave > total) {
        const double ratio = cash + wave > 0 ? total / (cash + wave) : 0;
        return {cash * ratio, wave * ratio, 0};
    }
    return {cash, wave, total - cash - wave};
}

void AccountingDashboardScreen::build(const QJsonObject& view) {
    const QJsonObject figures = objectAt(view, QStringLiteral("kpis"));
    // Sections are added in the order of these calls.
    buildAlerts(view);
    buildDay(figures);
    buildCollection(figures);
    buildWave(figures);
}

void AccountingDashboardScreen::buildAlerts(const QJsonObject& view) {
    const QJsonArray alerts = listAt(view, QStringLiteral("alertes"));
    // Without alerts there is no card at all, rather than an empty one.
    if (alerts.isEmpty())
        return;
    // One urgent alert turns the whole card red, while each line below keeps a dot in its own
    // tone.
    const bool urgent = std::any_of(alerts.begin(), alerts.end(),
                                    [](const QJsonValue& alert) { return isUrgent(alert.toObject()); });
    kit::Card* card = addSection(alertTitle(alerts.size()));
    card->setObjectName(QStringLiteral("alerts"));
    card->setVariant(kit::toneName(urgent ? Tone::Red : Tone::Gold));
    for (const QJsonValue& value : alerts) {
        const QJsonObject alert = value.toObject();
        const Tone tone = isUrgent(alert) ? Tone::Red : Tone::Gold;
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new kit::ToneDot(tone), 0, Qt::AlignVCenter);
        QLabel* message = plain(textAt(alert, QStringLiteral("message")));
        // The red dot shows urgency by colour alone, so assistive technology is given it in words.
        if (tone == Tone::Red)
            message->setAccessibleDescription(QStringLiteral("Urgent"));
        // The stretch gives the message all the width the dot leaves.
        row->addWidget(message, 1);
        card->addWidget(line);
    }
}

void AccountingDashboardScreen::buildDay(const QJsonObject& figures) {
    kit::Card* card = addSection(QStringLiteral("Activité du jour"));
    const double total = numberAt(figures, QStringLiteral("encaissements_jour"));
    const double cash = numberAt(figures, QStringLiteral("especes_jour"));
    const double wave = numberAt(figures, QStringLiteral("wave_jour"));
    card->addWidget(tiles({tile(QStringLiteral("Encaissé aujourd'hui"), amountText(total)),
                           tile(QStringLiteral("Paiements du jour"), countAt(figures, QStringLiteral("nb_paiements_jour"))),
                           tile(QStringLiteral("Espèces du jour"), amountText(cash)),
                           tile(QStringLiteral("Wave du jour"), amountText(wave))}));
    // With nothing taken there is nothing to divide, and the percentages below would divide by
    // zero. The tiles above are shown regardless.
    if (total <= 0)
        return;
    const DaySplit split = daySplit(total, cash, wave);
    // "12 000 F · 48 %": the legend gives each share's part of the day too.
    const auto share = [total](double value) {
        // Each percentage is rounded by itself, so the three need not add up to 100: equal thirds
        // read 33, 33 and 33.
        return amountText(value) + QStringLiteral(" · ") + countText(std::round(value / total * 100)) +
               QStringLiteral(" %");
    };
    auto* bar = new kit::ShareBar(kSplitTitle);
    // Uses the adjusted amounts, which can differ from the tiles: in the case of 9000 and 6000
    // against 12000, the cash tile shows 9000 but its share shows 7200 and 60 %.
    bar->setShares({{QStringLiteral("Espèces"), split.cash, share(split.cash), Tone::Gold},
                    {QStringLiteral("Wave"), split.wave, share(split.wave), Tone::Teal},
                    {QStringLiteral("Autres modes"), split.other, share(split.other), Tone::Neutral}});
    card->addWidget(bar);
}

void AccountingDashboardScreen::buildCollection(const QJsonObject& figures) {
    kit::Card* card = addSection(QStringLiteral("Global & recouvrement"));
    // Each key is written twice per tile, once for the figure and once for its tone; the two must
    // stay the same, or a tile would be coloured by another figure's value.
    const auto gold = [&](const char* key) { return highlighted(figures, QLatin1String(key)); };
    card->addWidget(tiles(
        {tile(QStringLiteral("Reste à recouvrer"), amountAt(figures, QStringLiteral("reste_a_recouvrer")),
              gold("reste_a_recouvrer")),
         tile(QStringLiteral("Élèves non soldés"), countAt(figures, QStringLiteral("eleves_non_soldes")),
              gold("eleves_non_soldes")),
         tile(QStringLiteral("Absents débiteurs"), countAt(figures, QStringLiteral("absents_debiteurs")),
              gold("absents_debiteurs")),
         tile(QStringLiteral("Signalements"), countAt(figures, QStringLiteral("signalements_ouverts")),
              gold("signalements_ouverts"))}));
    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->addWidget(link(QStringLiteral("Débiteurs →"), QStringLiteral("Ouvrir les absents débiteurs"),
                          QStringLiteral("/caissiere/debiteurs")));
    links->addWidget(link(QStringLiteral("Dépôts Wave →"), QStringLiteral("Ouvrir les dépôts Wave"),
                          QStringLiteral("/caissiere/depots-wave")));
    // The stretch takes up the spare width, which keeps the links together at the start of the
    // row.
    links->addStretch(1);
    card->body()->addLayout(links);
}

void AccountingDashboardScreen::buildWave(const QJsonObject& figures) {
    kit::Card* card = addSection(QStringLiteral("Suivi Wave & relances"));
    // Only the figures passed through highlighted() can turn gold here; the day's reminders and
    // the deposit amount are given no tone, whatever their value.
    card->addWidget(tiles(
        {tile(QStringLiteral("Wave en attente"), countAt(figures, QStringLiteral("wave_en_attente")),
              highlighted(figures, QStringLiteral("wave_en_attente"))),
         tile(QStringLiteral("Relances du jour"), countAt(figures, QStringLiteral("relances_jour"))),
         tile(QStringLiteral("Reliquats à faire"), countAt(figures, QStringLiteral("reliquats_a_completer")),
              highlighted(figures, QStringLiteral("reliquats_a_completer"))),
         tile(QStringLiteral("Dépôt Wave attente"), amountAt(figures, QStringLiteral("montant_depot_wave_attente")))}));
}

} // namespace brevaro::screens::cashier
