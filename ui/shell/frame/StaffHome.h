#pragma once

#include "ui/shell/frame/ScreenRegistry.h"

#include <QWidget>
#include <memory>

namespace brevaro::kit {
class StatTile;
}
namespace brevaro::runtime {
class Timer;
} // namespace brevaro::runtime

namespace brevaro::shell {

// The home of the teaching staff (home kind `enseignant`) and of the
// school-life staff (`vie_scolaire`): three counters and action cards. The two
// counts are read when the screen appears and every 8 seconds while it is
// shown; the polling stops as soon as it is hidden or left. The cards are
// those the screens put on this home (see HomeCard).
class StaffHome : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Teacher, SchoolLife };
    static constexpr int pollIntervalMs = 8000;

    StaffHome(Kind kind, AppContext& context, const QList<PlacedCard>& cards, QWidget* parent = nullptr);
    ~StaffHome() override;

    qint64 absences() const { return m_absences; }
    qint64 pending() const { return m_pending; }
    bool isPolling() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void readCounts();
    void showCounts();
    void showNetwork(bool online);

    Kind m_kind;
    AppContext& m_context;
    std::unique_ptr<runtime::Timer> m_poll;
    qint64 m_absences = 0;
    qint64 m_pending = 0;
    kit::StatTile* m_absencesTile = nullptr;
    kit::StatTile* m_pendingTile = nullptr;
    kit::StatTile* m_networkTile = nullptr;
};

} // namespace brevaro::shell
