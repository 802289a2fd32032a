#pragma once

#include "ui/screens/dashboards/DashboardFrame.h"

#include <optional>

namespace brevaro::screens::dashboards {

// The director of studies' follow-up: do pupils learn, do teachers do their
// work, do classes progress. For a director, the tile of today's
// instructions from the offices sits under the question.
class PedagogieScreen final : public DashboardScreen {
    Q_OBJECT
public:
    explicit PedagogieScreen(shell::AppContext& context, QWidget* parent = nullptr);

    // The number of distinct non-empty `item_key` values of a tasks answer.
    static int countTasks(const QJsonValue& answer);
    // Where the tasks tile leads.
    static QString tasksAddress();

protected:
    void build(const QJsonObject& view) override;

private:
    QCoro::Task<> loadTasks();
    void buildTasksTile();
    void buildAdministrative(const QJsonObject& view);
    void buildOverview(const QJsonObject& view);
    void buildResults(const QJsonObject& view);
    void buildStruggling(const QJsonObject& view);
    void buildTeachers(const QJsonObject& view);
    void buildExamClasses(const QJsonObject& view);

    // Null until today's tasks have been read; they are never shown otherwise.
    std::optional<int> m_tasks;
};

} // namespace brevaro::screens::dashboards
