#pragma once

#include "ui/screens/dashboards/DashboardFrame.h"

namespace brevaro::screens::cashier {

// "/caissiere": the cash desk's and the accountant's day as the server
// computed it (takings, debt collection, Wave money waiting), readable
// offline from its snapshot, with the ways into the online cashier screens.
class AccountingDashboardScreen final : public dashboards::DashboardScreen {
    Q_OBJECT
public:
    inline static const QString kSplitTitle = QStringLiteral("Répartition du jour");

    explicit AccountingDashboardScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // "1 alerte à traiter", "3 alertes à traiter".
    static QString alertTitle(qsizetype count);

    // The day's takings cut into cash, Wave and every other mode. The other
    // modes are the remainder, never negative: when cash and Wave together
    // exceed the total (figures computed at different moments), both are
    // scaled down to fill it.
    struct DaySplit {
        double cash = 0;
        double wave = 0;
        double other = 0;
    };
    static DaySplit daySplit(double total, double cash, double wave);

protected:
    void build(const QJsonObject& view) override;

private:
    void buildAlerts(const QJsonObject& view);
    void buildDay(const QJsonObject& figures);
    void buildCollection(const QJsonObject& figures);
    void buildWave(const QJsonObject& figures);
};

} // namespace brevaro::screens::cashier
