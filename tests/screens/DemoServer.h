#pragma once

#include "devserver/DevServer.h"
#include "tests/devserver/Http.h"
#include "tests/screens/ScreenFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevaro::screens::testing {

// The reference server in-process on 127.0.0.1:0 with a small demo school
// whose reference day is the test clock's.
struct DemoServer {
    QTemporaryDir dir;
    devserver::ServerOptions options = [this] {
        devserver::ServerOptions o;
        o.dataDir = dir.path();
        o.studentsPerSchool = 20;
        o.seed = 7;
        o.demoPassword = QStringLiteral("Demo-Passe-2026");
        o.testControls = true;
        o.minimalPasswordCost = true;
        o.today = QDate(2025, 9, 15);
        return o;
    }();
    devserver::DevServer server{options};
};

// Signs the rig's device in as the school's secretary and stores the session
// as the sign-in screen would; the headers of that session, or an empty token
// (with a test failure) when the server refuses.
inline devserver::test::Headers signInSecretary(ScreenRig& rig, const DemoServer& demo,
                                                devserver::test::Http& http) {
    const QString device = rig.api->deviceId();
    const devserver::test::HttpResult login = http.post("/api/v1/auth/login",
                                                        QJsonObject{{"login", "secretaire@demo.brevaro.test"},
                                                                    {"password", demo.options.demoPassword},
                                                                    {"device_name", "Oska Desktop Client"}},
                                                        {{}, device});
    EXPECT_EQ(login.status, 200) << login.body.toStdString();
    const QJsonObject data = login.json().value("data").toObject();
    const devserver::test::Headers headers{data.value("token").toString(), device};
    rig.t.storage.write(shell::keys::authToken, headers.token);
    rig.t.storage.write(
        shell::keys::user,
        QString::fromUtf8(QJsonDocument(data.value("user").toObject()).toJson(QJsonDocument::Compact)));
    return headers;
}

} // namespace brevaro::screens::testing
