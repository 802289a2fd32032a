#pragma once

#include "tests/screens/ScreenFixture.h"
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Card.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/Charts.h"
#include "ui/screens/dashboards/DashboardFrame.h"
#include "ui/sync/CachedView.h"

#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace brevaro::screens::testing {

// Times are written in UTC while a dashboard test runs, so a snapshot's
// "14:05" reads as stored.
class UtcZone {
public:
    UtcZone() {
        if (const char* tz = std::getenv("TZ"))
            m_old = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// A signed-in user of school 3 on a real offline.db, the application's cached
// views over a scripted server that answers each path as the test says.
struct DashboardRig {
    using Reply = sync::testing::ScriptedServer::Reply;
    UtcZone zone;
    ScreenRig rig{true};
    std::unique_ptr<sync::CachedViews> views;
    QHash<QByteArray, Reply> replies;

    DashboardRig() {
        views = std::make_unique<sync::CachedViews>(&rig.local.db, rig.api.get(), &rig.t.storage, &rig.t.clock);
        rig.ctx.views = views.get();
        rig.setRole(QStringLiteral("fondateur"));
        rig.server.setHandler([this](const sync::testing::ScriptedServer::Request& request) {
            return replies.value(request.path, Reply::json(404, R"({"message":"introuvable"})"));
        });
    }
    void answer(const QByteArray& apiPath, int status, const QJsonObject& body) {
        replies.insert("/api/v1" + apiPath, Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }
    void answerRaw(const QByteArray& apiPath, Reply reply) { replies.insert("/api/v1" + apiPath, std::move(reply)); }
    // A snapshot row of a school (the signed-in user's by default) written as
    // the view would, at a known time.
    void snapshot(const QString& table, const QJsonValue& payload, const QString& fetchedAt, qint64 school = 3) {
        rig.local.exec(QStringLiteral("INSERT INTO ") + table +
                           QStringLiteral(" (etablissement_id, payload, fetched_at) VALUES ($1, $2, $3)"),
                       {school, QString::fromUtf8(QJsonDocument(payload.toObject()).toJson(QJsonDocument::Compact)),
                        fetchedAt});
    }
    template <typename S>
    std::unique_ptr<S> open() {
        auto screen = std::make_unique<S>(rig.ctx);
        settle(*screen);
        return screen;
    }
    // A dashboard opened offline with no snapshot, then shown a payload as a
    // load from the snapshot of 15 September 14:05 would show it.
    template <typename S>
    std::unique_ptr<S> shown(const QJsonValue& payload) {
        rig.t.network.setOnline(false);
        auto screen = open<S>();
        sync::DisplayResult result;
        result.payload = payload;
        result.fetchedAt = QStringLiteral("2025-09-15T14:05:00.000Z");
        result.fromCache = true;
        screen->showResult(result);
        return screen;
    }
    static void settle(const common::ServerViewScreen& screen) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 10000));
    }
};

// What a dashboard shows, read as the user reads it.
inline kit::StatTile* tileOf(const QWidget* screen, const QString& label) {
    for (kit::StatTile* tile : screen->findChildren<kit::StatTile*>())
        if (tile->label() == label)
            return tile;
    return nullptr;
}
inline QString tileValue(const QWidget* screen, const QString& label) {
    kit::StatTile* tile = tileOf(screen, label);
    return tile ? tile->value() : QStringLiteral("<absent>");
}
// "ink" for a figure with no tone set, else the tone's name.
inline QString tileTone(const QWidget* screen, const QString& label) {
    kit::StatTile* tile = tileOf(screen, label);
    if (!tile)
        return QStringLiteral("<absent>");
    for (QLabel* figure : tile->findChildren<QLabel*>())
        if (figure->property("kitRole") == QStringLiteral("statFigure")) {
            const QVariant tone = figure->property("tone");
            return tone.isValid() ? tone.toString() : QStringLiteral("ink");
        }
    return QStringLiteral("<no figure>");
}
inline QStringList textsOf(const QWidget* sections) {
    QStringList texts;
    for (QLabel* label : sections->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}
inline QPushButton* linkNamed(const QWidget* screen, const QString& accessibleName) {
    for (QPushButton* button : screen->findChildren<QPushButton*>())
        if (button->accessibleName() == accessibleName)
            return button;
    return nullptr;
}
inline QLabel* labelWithText(const QWidget* screen, const QString& text) {
    for (QLabel* label : screen->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace brevaro::screens::testing
