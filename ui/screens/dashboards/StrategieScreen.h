#pragma once

#include "ui/screens/dashboards/DashboardFrame.h"

namespace brevaro::screens::dashboards {

// The founder's strategic view: is the school well run, profitable, and able
// to raise its pupils' level. Finances, debt collection, expenses, budget,
// results and governance alerts, as the server computed them.
class StrategieScreen final : public DashboardScreen {
    Q_OBJECT
public:
    explicit StrategieScreen(shell::AppContext& context, QWidget* parent = nullptr);

protected:
    void build(const QJsonObject& view) override;

private:
    void buildFinances(const QJsonObject& view);
    void buildCollection(const QJsonObject& view);
    void buildExpenses(const QJsonObject& view);
    void buildBudget(const QJsonObject& view);
    void buildTeaching(const QJsonObject& view);
    void buildGovernance(const QJsonObject& view);
};

} // namespace brevaro::screens::dashboards
