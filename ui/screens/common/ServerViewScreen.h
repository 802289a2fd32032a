#pragma once

#include "ui/kit/Style.h"
#include "ui/screens/common/Screen.h"
#include "ui/sync/CachedView.h"

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace brevaro::kit {
class Badge;
class Card;
} // namespace brevaro::kit

namespace brevaro::screens::common {

// The server-view family: a screen that shows one cached server view. It
// loads when built, when the network comes or goes, and on "Réessayer" (and
// the header's refresh action when the screen has one); when loads overlap,
// only the newest shows what it read, and a load that throws shows its
// message. While nothing has been shown it says it is loading; with data it
// shows the payload and, when the data comes from the snapshot or the machine
// is offline, a gold badge with the snapshot's age; with an error and no
// data, the error in a box with "Réessayer". A later load that fails keeps
// the data on screen and says why in a warning above it until a load succeeds.
class ServerViewScreen : public Screen {
    Q_OBJECT
public:
    struct View {
        const sync::CachedView* view = nullptr;
        QString loadingText;  // "Chargement du tableau de bord…"
        QString refreshText;  // the header action that loads again; none when empty
        QString refreshName;  // its name for assistive technologies
        kit::Tone errorTone = kit::Tone::Gold; // the box of the error state
    };
    inline static const QString kRetryText = QStringLiteral("Réessayer");
    inline static const QString kLoadFailedText = QStringLiteral("Chargement impossible.");

    // "Données du " + time + " · cache" (online) or " · hors ligne"; the time is
    // "15 sept., 14:05", the stored text when it is not a date, "—" when empty.
    static QString snapshotAgeText(const std::optional<QString>& fetchedAt, bool online);

    ServerViewScreen(shell::AppContext& context, Page page, View view, QWidget* parent = nullptr);

    const sync::DisplayResult& result() const { return m_result; }
    bool hasData() const { return m_hasData; }
    // The age badge beside the title; hidden for fresh data online.
    kit::Badge* ageBadge() const { return m_age; }
    QString errorText() const;
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* refreshButton() const { return m_refresh; }
    QString loadingText() const;

    // Shows a display result as a load would: the gallery and the screens'
    // own loads go through here.
    void showResult(const sync::DisplayResult& result);

protected:
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;
    // Where the screen's content goes; shown while there is data.
    QWidget* content() const { return m_content; }
    // Fills content() from the view's payload.
    virtual void showPayload(const QJsonValue& payload) = 0;

private:
    View m_view;
    sync::DisplayResult m_result;
    bool m_hasData = false;
    QStackedWidget* m_states = nullptr;
    QLabel* m_loading = nullptr;
    kit::Card* m_errorBox = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_content = nullptr;
    kit::Badge* m_age = nullptr;
    int m_generation = 0;
};

} // namespace brevaro::screens::common
