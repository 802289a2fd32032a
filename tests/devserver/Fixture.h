/*
 * Runs a DevServer inside the test process and hands each test a client bound to that server's
 * root URL. SetUp passes testOptions to startServer. A test then calls login and puts the token,
 * with the same device id, in the Headers it gives to pull and to its own requests. The free
 * functions build request bodies, so a test spells out only the values it is about.
 */
#pragma once

#include "devserver/DevServer.h"
#include "tests/devserver/Http.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace devserver::test {

// Goes both into the server options and into the body that login sends, so the two cannot drift
// apart.
inline const QString kPassword = QStringLiteral("Demo-Passe-2026");
// Fixing the server's date lets tests write literal dates: 2026-11-20 is today and 2026-11-19 is
// yesterday on any machine.
inline const QDate kToday = QDate(2026, 11, 20);

inline ServerOptions testOptions(const QString& dir, int students = 60) {
    ServerOptions o;
    o.dataDir = dir;
    // Port 0 lets the system pick a free port, so the client must be built from rootUrl() after
    // the start.
    o.port = 0;
    o.studentsPerSchool = students;
    o.seed = 7;
    o.demoPassword = kPassword;
    o.testControls = true;
    o.minimalPasswordCost = true;
    o.today = kToday;
    return o;
}

// A running server on 127.0.0.1:0 with its own data directory.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(testOptions(m_dir.path())); }

    void startServer(const ServerOptions& options) {
        // The old client and server go before the new server is built. Assigning the new one
        // directly would construct it while the old one still existed, possibly on the same data
        // directory.
        m_http.reset();
        m_server.reset();
        m_server = std::make_unique<DevServer>(options);
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
        ASSERT_NE(m_server->port(), 0);
        m_http = std::make_unique<Http>(m_server->rootUrl());
    }

    // Signs in and returns the token (empty on failure).
    QString login(const QString& login, const QString& device = QStringLiteral("device-A")) {
        const HttpResult r = m_http->post(
            "/api/v1/auth/login",
            QJsonObject{{"login", login}, {"password", kPassword}, {"device_name", "Oska Desktop Client"}},
            {{}, device});
        // A refused login has no data.token, and the chained lookups then give an empty string.
        // The status is not checked here, so callers that need a token assert it.
        return r.json().value("data").toObject().value("token").toString();
    }

    QJsonObject pull(const Headers& h) {
        const HttpResult r = m_http->get("/api/v1/desktop/sync/pull", h);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json();
    }

    // Members are destroyed in reverse order: the client, then the server, and the directory last,
    // once the server is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<Http> m_http;
};

// One outbox row as the client sends it.
inline QJsonObject change(const QString& cmid, const QString& type, const QString& action,
                          const QJsonValue& entityId, const QJsonObject& payload, int id = 1) {
    // The payload travels as a string of compact JSON inside the row, not as a nested object.
    return QJsonObject{{"id", id},
                       {"client_mutation_id", cmid},
                       {"entity_type", type},
                       {"entity_id", entityId},
                       {"action", action},
                       {"payload", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                       {"created_at", "2026-11-20 08:00:00"},
                       {"status", "PENDING"}};
}

// A family file as the pre-enrolment wizard sends it.
inline
QJsonObject familyFile(const QString& telephone, const QString& password, const QString& confirmation) {
    // QJsonValue() is null, so those keys are still sent, with an explicit null.
    return QJsonObject{{"etablissement_id", 1},     {"niveau_id", 1},
                       {"nom", "KONÉ"},             {"prenom", "Aïcha"},
                       {"date_naissance", "2014-03-02"}, {"lieu_naissance", QJsonValue()},
                       {"ecole_precedente", "EPP Cocody"}, {"classe_precedente", "CM2"},
                       {"preinscription_etat_faite", false}, {"reference_inscription_etat", QJsonValue()},
                       {"numero_extrait_naissance", QJsonValue()}, {"statut_eleve", "AFF"},
                       {"matricule_desps", QJsonValue()}, {"nom_parent", "Koné"},
                       {"prenom_parent", "Mariam"},   {"profession_parent", QJsonValue()},
                       {"telephone_parent", telephone}, {"telephone_eleve", QJsonValue()},
                       {"redoublant", false},         {"saisi_par", "parent"},
                       {"password", password},        {"password_confirmation", confirmation},
                       {"parcours_court", false},     {"device_name", "Oska Desktop Client"}};
}

} // namespace devserver::test
