#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <memory>

namespace brevaro::kit {
class StatTile;
}
namespace brevaro::runtime {
class Timer;
} // namespace brevaro::runtime

namespace brevaro::screens::homes {

// The home of the teaching staff (home kind `enseignant`) and of the
// school-life staff (`vie_scolaire`): three counters and action cards. The two
// counts are read when the screen appears and every 8 seconds while it is
// shown; the polling stops as soon as it is hidden or left. A failed read
// keeps the values shown. The cards are those the screens put on this home
// (see shell::HomeCard).
class StaffHome : public common::Screen {
    Q_OBJECT
public:
    enum class Kind { Teacher, SchoolLife };
    static constexpr int pollIntervalMs = 8000;

    StaffHome(Kind kind, shell::AppContext& context, const QList<shell::PlacedCard>& cards,
              QWidget* parent = nullptr);
    ~StaffHome() override;

    qint64 absences() const { return m_absences; }
    qint64 pending() const { return m_pending; }
    bool isPolling() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    void addCards(const QList<shell::PlacedCard>& cards);
    void showCounts();

    shell::AppContext& m_app;
    std::unique_ptr<runtime::Timer> m_poll;
    qint64 m_absences = 0;
    qint64 m_pending = 0;
    kit::StatTile* m_absencesTile = nullptr;
    kit::StatTile* m_pendingTile = nullptr;
    kit::StatTile* m_networkTile = nullptr;
};

} // namespace brevaro::screens::homes
