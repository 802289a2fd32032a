/*
 * Starts a development server in the test process and signs a screen rig in to it over HTTP, for
 * tests that need real answers. The one entry point, start(), fills the options, starts the
 * server, builds the rig and the HTTP client on its address, then logs in and stores the session
 * in the rig. Nothing but the directory and the options is usable before start() has succeeded, so
 * its result must be checked first.
 */
#pragma once

#include "devserver/DevServer.h"
#include "tests/devserver/Http.h"
#include "tests/screens/ScreenFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brevaro::screens::testing {

// The reference server on loopback with a small demo school, and a screen
// rig online, signed in to it with a demo account.
struct ReferenceRig {
    // Declared first and so destroyed last: the directory is removed only after the server that
    // uses it is gone.
    QTemporaryDir serverDir;
    devserver::ServerOptions options;
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<ScreenRig> rig;
    std::unique_ptr<devserver::test::Http> http;
    devserver::test::Headers headers;

    // False (the reason reported) when the server or the sign-in fails.
    ::testing::AssertionResult start(const QString& login) {
        // All options are set before the server is constructed from them. The fixed seed, head
        // count and date keep runs comparable.
        options.dataDir = serverDir.path();
        options.studentsPerSchool = 20;
        options.seed = 7;
        options.demoPassword = QStringLiteral("Demo-Passe-2026");
        options.testControls = true;
        options.minimalPasswordCost = true;
        options.today = QDate(2025, 9, 15);
        server = std::make_unique<devserver::DevServer>(options);
        QString error;
        if (!server->start(&error))
            return ::testing::AssertionFailure() << error.toStdString();
        // The address is asked for only after a successful start, and the rig and the client get
        // the same one.
        rig = std::make_unique<ScreenRig>(true, server->rootUrl().toString());
        http = std::make_unique<devserver::test::Http>(server->rootUrl());
        // The login is sent under the rig's own device id, with an empty token as none exists yet.
        // The headers kept afterwards pair the new token with that same device.
        const QString device = rig->api->deviceId();
        const devserver::test::HttpResult answer = http->post(
            "/api/v1/auth/login",
            QJsonObject{
                {"login", login}, {"password", options.demoPassword}, {"device_name", "Oska Desktop Client"}},
            {{}, device});
        if (answer.status != 200)
            return ::testing::AssertionFailure() << answer.body.toStdString();
        const QJsonObject data = answer.json().value("data").toObject();
        headers = {data.value("token").toString(), device};
        rig->t.storage.write(shell::keys::authToken, headers.token);
        rig->t.storage.write(
            shell::keys::user,
            QString::fromUtf8(QJsonDocument(data.value("user").toObject()).toJson(QJsonDocument::Compact)));
        return ::testing::AssertionSuccess();
    }
};

} // namespace brevaro::screens::testing
