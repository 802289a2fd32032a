#pragma once

#include "ui/kit/Badge.h"

#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

class QScrollArea;

namespace brevaro::shell {
struct AppContext;
}

namespace brevaro::kit {
class Banner;
class PageHeader;
} // namespace brevaro::kit

namespace brevaro::screens::common {

// The standard page every screen is built on: a scrolling page with the
// product's margins, the page header, a banner for load failures and the body
// the screen fills. It also gives:
// - the offline badge beside the title, following the network flag;
// - the guarded load: load() may throw; the failure is logged with the
//   screen's own line and shown in the banner, and what was read before stays;
// - the coroutine guard: `if (auto r = co_await guard(task))` resumes with
//   nullopt when the screen was destroyed while waiting, so an answer that
//   arrives after the screen was left is dropped.
class Screen : public QWidget {
    Q_OBJECT
public:
    struct Page {
        QString title;
        QString subtitle;
        // The line a load failure is logged with, "Erreur chargement …:".
        QString loadFailureLine;
        bool offlineBadge = true;
        // false for screens that scroll their own lists and keep the page still.
        bool scrolls = true;
        // The badge's text when the screen words it its own way.
        QString offlineText = kit::kOfflineBadgeText;
    };

    // Shown in the banner when the load fails.
    inline static const QString kLoadFailedMessage =
        QStringLiteral("Les données locales n'ont pas pu être lues. Réessayez ou synchronisez.");

    Screen(shell::AppContext& context, Page page, QWidget* parent = nullptr);
    ~Screen() override;

    shell::AppContext& context() const { return m_context; }
    kit::PageHeader* header() const { return m_header; }
    // The page's banner: load failures, and the messages of screens with no form card.
    kit::Banner* banner() const { return m_banner; }
    QVBoxLayout* body() const { return m_body; }
    bool isOnline() const;
    bool isLoading() const { return m_loading; }

    // Runs load() again; a failure is logged and shown, never thrown.
    QCoro::Task<> reload();

signals:
    // reload() has finished, whether the load worked or failed.
    void loaded();

protected:
    // Reads what the screen shows. Screens call reload() at the end of their
    // constructor; the base never calls a virtual while the screen is built.
    virtual QCoro::Task<> load();
    // The network flag changed (the offline badge already follows it).
    virtual void networkChanged(bool online);

    // Logs "line error" and shows kLoadFailedMessage in the banner.
    void showLoadFailure(const QString& line, const std::exception& error);

    template <typename T>
    QCoro::Task<std::optional<T>> guard(QCoro::Task<T> task) {
        QPointer<Screen> self(this);
        T value = co_await std::move(task);
        if (!self)
            co_return std::nullopt;
        co_return std::optional<T>(std::move(value));
    }
    // For a task without a value: false when the screen is gone.
    QCoro::Task<bool> guard(QCoro::Task<> task);

private:
    void followNetwork();

    shell::AppContext& m_context;
    Page m_page;
    QScrollArea* m_scroll = nullptr;
    kit::PageHeader* m_header = nullptr;
    kit::Banner* m_banner = nullptr;
    QVBoxLayout* m_body = nullptr;
    bool m_loading = false;
};

} // namespace brevaro::screens::common
