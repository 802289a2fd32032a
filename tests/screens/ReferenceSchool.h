#pragma once

#include "devserver/DevServer.h"
#include "tests/devserver/Http.h"
#include "tests/screens/ScreenFixture.h"

#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>

namespace brevaro::screens::testing {

// The reference server's demo school, small and on the rigs' reference day.
inline devserver::ServerOptions referenceSchool(const QString& dataDir) {
    devserver::ServerOptions options;
    options.dataDir = dataDir;
    options.studentsPerSchool = 20;
    options.seed = 7;
    options.demoPassword = QStringLiteral("Demo-Passe-2026");
    options.testControls = true;
    options.minimalPasswordCost = true;
    options.today = QDate(2025, 9, 15);
    return options;
}

// Signs a demo account in on the rig's device and stores its session as the
// sign-in screen would; the token is empty when the server refused.
inline devserver::test::Headers signIn(ScreenRig& rig, devserver::test::Http& http, const QString& login,
                                       const QString& password) {
    const QString device = rig.api->deviceId();
    const devserver::test::HttpResult answer = http.post(
        "/api/v1/auth/login",
        QJsonObject{{"login", login}, {"password", password}, {"device_name", "Oska Desktop Client"}},
        {{}, device});
    if (answer.status != 200)
        return {{}, device};
    const QJsonObject data = answer.json().value("data").toObject();
    const devserver::test::Headers headers{data.value("token").toString(), device};
    rig.t.storage.write(shell::keys::authToken, headers.token);
    rig.t.storage.write(
        shell::keys::user,
        QString::fromUtf8(QJsonDocument(data.value("user").toObject()).toJson(QJsonDocument::Compact)));
    return headers;
}

// The reference server in-process on 127.0.0.1:0 with that demo school.
struct DemoServer {
    QTemporaryDir dir;
    devserver::ServerOptions options = referenceSchool(dir.path());
    devserver::DevServer server{options};
};

// Signs the rig's device in with one of the school's demo accounts; a
// refusal fails the test.
inline devserver::test::Headers signInDemo(ScreenRig& rig, const DemoServer& demo,
                                           devserver::test::Http& http, const QString& login) {
    const devserver::test::Headers headers = signIn(rig, http, login, demo.options.demoPassword);
    EXPECT_FALSE(headers.token.isEmpty()) << "the sign-in of " << login.toStdString() << " was refused";
    return headers;
}

// The reference school running in-process and a rig signed in to it; a
// refused sign-in fails the test.
struct SignedInSchool {
    DemoServer demo;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers headers;

    explicit SignedInSchool(const QString& login = QStringLiteral("secretaire@demo.brevaro.test")) {
        QString error;
        EXPECT_TRUE(demo.server.start(&error)) << error.toStdString();
        rig = std::make_unique<ScreenRig>(true, demo.server.rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(demo.server.rootUrl());
        headers = signInDemo(*rig, demo, *http, login);
    }
};

// The same as the school's secretary.
inline devserver::test::Headers signInSecretary(ScreenRig& rig, const DemoServer& demo,
                                                devserver::test::Http& http) {
    return signInDemo(rig, demo, http, QStringLiteral("secretaire@demo.brevaro.test"));
}

} // namespace brevaro::screens::testing
