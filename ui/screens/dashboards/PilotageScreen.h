#pragma once

#include "ui/screens/dashboards/DashboardFrame.h"

namespace brevaro::screens::dashboards {

// The day's control panel of whoever runs the school's business: alerts,
// actions waiting, treasury, debt collection, expenses, budget, staff and
// payroll, today's school life, as the server computed them.
class PilotageScreen final : public DashboardScreen {
    Q_OBJECT
public:
    explicit PilotageScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The desktop address an action opens, or empty when it has none here.
    static QString actionAddress(const QJsonObject& action);
    // "Lundi 15 Septembre".
    static QString dateLine(const QDate& day);

protected:
    void build(const QJsonObject& view) override;

private:
    void buildAlerts(const QJsonObject& view, QHBoxLayout* row);
    void buildActions(const QJsonObject& view, QHBoxLayout* row);
    void buildTreasury(const QJsonObject& view);
    void buildCollection(const QJsonObject& view, QHBoxLayout* row);
    void buildExpenses(const QJsonObject& view, QHBoxLayout* row);
    void buildBudget(const QJsonObject& view);
    void buildStaff(const QJsonObject& view);
    void buildSchoolLife(const QJsonObject& view);
};

} // namespace brevaro::screens::dashboards
