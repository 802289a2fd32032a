/*
 * Runs a DevServer inside the test process and wraps its control calls, so a test can order
 * failures and read back what the server received. The constructor starts the server before it
 * builds the control client, whose address comes from the running server. signIn works on the
 * other side: it logs in through the rig's own client and leaves token and user in the rig's
 * storage.
 */
#pragma once

#include "devserver/DevServer.h"
#include "tests/sync/SyncFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace brevaro::sync::testing {

// The reference server in-process on 127.0.0.1:0 with its test controls, and
// a client of its control calls.
struct ReferenceServer {
    static inline const QString password = QStringLiteral("mot-de-passe-demo");

    // Members are destroyed in reverse order, so the directory outlives the server that uses it,
    // and controlStorage outlives the client that holds a pointer to it.
    QTemporaryDir dataDir;
    std::unique_ptr<devserver::DevServer> server;
    runtime::MemoryKeyValueStore controlStorage;
    std::unique_ptr<ApiClient> control;

    explicit ReferenceServer(int students = 40) {
        devserver::ServerOptions options;
        options.dataDir = dataDir.path();
        options.studentsPerSchool = students;
        options.demoPassword = password;
        options.testControls = true;
        options.minimalPasswordCost = true;
        server = std::make_unique<devserver::DevServer>(options);
        QString error;
        // A constructor cannot return a failure, so a server that does not start ends the whole
        // test process.
        if (!server->start(&error))
            qFatal("reference server: %s", qPrintable(error));
        // The control calls live beside the API, at the server's root.
        const QString root = url();
        control = std::make_unique<ApiClient>(&controlStorage, nullptr, ServerAddress{root, root});
    }

    QString url() const { return server->rootUrl().toString(); }

    QJsonValue post(const QString& path, const QJsonObject& body) {
        return awaitTask(control->post(path, body));
    }
    void fail(const QJsonObject& rule) { post(QStringLiteral("/__control/fail"), rule); }
    void reset() {
        post(QStringLiteral("/__control/reset"), QJsonObject{{QStringLiteral("requests"), true}});
    }
    // Accepts a bare array, or an object with the list under "data" or else "mutations"; any other
    // answer gives an empty array.
    QJsonArray mutations() {
        const QJsonValue v = awaitTask(control->get(QStringLiteral("/__control/mutations")));
        if (v.isArray())
            return v.toArray();
        const QJsonObject o = v.toObject();
        return o.value(QLatin1String("data")).isArray() ? o.value(QLatin1String("data")).toArray()
                                                        : o.value(QLatin1String("mutations")).toArray();
    }
    QJsonArray requests() {
        const QJsonValue v = awaitTask(control->get(QStringLiteral("/__control/requests")));
        if (v.isArray())
            return v.toArray();
        const QJsonObject o = v.toObject();
        return o.value(QLatin1String("data")).isArray() ? o.value(QLatin1String("data")).toArray()
                                                        : o.value(QLatin1String("requests")).toArray();
    }
    // Takes the path without its prefix and compares it whole: "/auth/login" counts only requests
    // to "/api/v1/auth/login". Each call fetches the list anew.
    int requestsTo(const QString& apiPath) {
        int n = 0;
        for (const QJsonValue& r : requests())
            n += r.toObject().value(QLatin1String("path")).toString() == QStringLiteral("/api/v1") + apiPath;
        return n;
    }

    // Signs the rig in as one of the demo accounts (token and user record).
    void signIn(EngineRig& rig, const QString& login = QStringLiteral("directeur@demo.brevaro.test")) {
        const QJsonValue answer = awaitTask(rig.api->post(
            QStringLiteral("/auth/login"),
            QJsonObject{{QStringLiteral("login"), login}, {QStringLiteral("password"), password}}));
        // An answer without a data object ends in an empty token and "{}" as the user.
        const QJsonObject data = answer.toObject().value(QLatin1String("data")).toObject();
        rig.storage.write(QStringLiteral("oska_auth_token"), data.value(QLatin1String("token")).toString());
        rig.storage.write(
            QStringLiteral("oska_user"),
            QString::fromUtf8(
                QJsonDocument(data.value(QLatin1String("user")).toObject()).toJson(QJsonDocument::Compact)));
    }
};

} // namespace brevaro::sync::testing
