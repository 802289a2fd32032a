#pragma once

// The reference server's demo school on a thread of its own, and a demo
// account signed in on a client, for the benchmarks that talk to it.
#include "devserver/DevServerThread.h"
#include "tests/sync/SyncFixture.h"
#include "ui/runtime/KeyValueStore.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/sync/ApiClient.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace brevaro::bench {

inline const QString kDemoPassword = QStringLiteral("Demo-Passe-2026");

inline std::unique_ptr<devserver::DevServerThread> startReferenceServer(const QString& dataDir,
                                                                         int studentsPerSchool,
                                                                         const QDate& today = QDate(2025, 9, 15)) {
    devserver::ServerOptions options;
    options.dataDir = dataDir;
    options.studentsPerSchool = studentsPerSchool;
    options.demoPassword = kDemoPassword;
    options.minimalPasswordCost = true;
    options.today = today;
    auto server = std::make_unique<devserver::DevServerThread>(options);
    QString error;
    if (!server->start(&error))
        qFatal("server: %s", qPrintable(error));
    return server;
}

// Signs the demo account in and stores its session as the sign-in screen
// would; returns the token.
inline QByteArray signInDemo(sync::ApiClient& api, runtime::KeyValueStore& storage, const QString& login) {
    const QJsonValue answer = sync::testing::awaitTask(
        api.post(QStringLiteral("/auth/login"),
                 QJsonObject{{"login", login}, {"password", kDemoPassword}, {"device_name", "Oska Desktop Client"}}));
    const QJsonObject data = answer.toObject().value("data").toObject();
    const QByteArray token = data.value("token").toString().toUtf8();
    storage.write(shell::keys::authToken, QString::fromUtf8(token));
    storage.write(shell::keys::user,
                  QString::fromUtf8(QJsonDocument(data.value("user").toObject()).toJson(QJsonDocument::Compact)));
    return token;
}

} // namespace brevaro::bench
