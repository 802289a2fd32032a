/*
 * Gives a test a running development server and a screen rig already signed in as the secretary,
 * through one call to start(). The steps depend on each other: options, server, rig and client on
 * the server's address, login, then the session written to the rig's storage. Checks inside
 * start() are fatal ones, so a failed step leaves the later members null or empty.
 */
#pragma once

#include "devserver/DevServer.h"
#include "tests/devserver/Http.h"
#include "tests/screens/ScreenFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevaro::screens::testing {

// The reference server in-process on loopback with its demo school, and a
// screen rig signed in to it as the school's secretary.
struct ReferenceServerRig {
    // Outlives the server, since members are destroyed in reverse order and this one is declared
    // first.
    QTemporaryDir dataDir;
    devserver::ServerOptions options;
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers headers;

    // Call with ASSERT_NO_FATAL_FAILURE.
    void start(int studentsPerSchool = 20) {
        // The options must be complete before the server is built from them; only the number of
        // students is left to the caller.
        options.dataDir = dataDir.path();
        options.studentsPerSchool = studentsPerSchool;
        options.seed = 7;
        options.demoPassword = QStringLiteral("Demo-Passe-2026");
        options.testControls = true;
        options.minimalPasswordCost = true;
        options.today = QDate(2025, 9, 15);
        server = std::make_unique<devserver::DevServer>(options);
        QString error;
        // A fatal assertion returns from start() alone, not from the test that called it. Without
        // the wrapper named above, the test would run on with a null rig.
        ASSERT_TRUE(server->start(&error)) << error.toStdString();

        rig = std::make_unique<ScreenRig>(true, server->rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(server->rootUrl());
        // Token and device belong together: the login carries this id, and the headers below
        // repeat it with the token received.
        const QString device = rig->api->deviceId();
        const devserver::test::HttpResult login =
            http->post("/api/v1/auth/login",
                       QJsonObject{{"login", "secretaire@demo.brevaro.test"},
                                   {"password", options.demoPassword},
                                   {"device_name", "Oska Desktop Client"}},
                       {{}, device});
        ASSERT_EQ(login.status, 200) << login.body.toStdString();
        const QJsonObject data = login.json().value("data").toObject();
        headers = {data.value("token").toString(), device};
        // Token and user are both stored, the user as compact JSON text, so the rig holds the
        // session that the server has just opened.
        rig->t.storage.write(shell::keys::authToken, headers.token);
        rig->t.storage.write(
            shell::keys::user,
            QString::fromUtf8(QJsonDocument(data.value("user").toObject()).toJson(QJsonDocument::Compact)));
    }
};

} // namespace brevaro::screens::testing
