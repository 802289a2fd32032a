// Test controls (only with --test-controls): revocation, injected faults,
// and what the server received.

#include "devserver/ServerCore.h"

#include <QJsonDocument>

namespace devserver {

// Serves both directions, with the flag choosing between revoking and restoring. A body that is
// not a JSON object, or an id that is not a string, reads as empty and ends in the 422 below.
Response ServerCore::controlRevoke(Context& c, bool revoked) {
    const QString device =
        QJsonDocument::fromJson(c.request.body).object().value("device_id").toString().trimmed();
    if (device.isEmpty())
        return Response::error(422, QStringLiteral("device_id est obligatoire."),
                               QStringLiteral("validation_error"));
    setDeviceRevoked(device, revoked);
    return Response::json({{"success", true}, {"device_id", device}, {"revoked", revoked}});
}

// Turns the request body into one or two fault rules. The checks all come before the first append,
// so a refused request leaves the list as it was.
Response ServerCore::controlFail(Context& c) {
    const QJsonObject o = QJsonDocument::fromJson(c.request.body).object();
    Fault f;
    f.path = o.value("path").toString();
    if (!f.path.startsWith(QLatin1Char('/')))
        return Response::error(422, QStringLiteral("path doit être un chemin absolu."),
                               QStringLiteral("validation_error"));
    // Drops one trailing slash, so "/sync/" is stored as "/sync"; the root path "/" is kept whole.
    if (f.path.size() > 1 && f.path.endsWith(QLatin1Char('/')))
        f.path.chop(1);
    // A missing count, or one that is not a whole number, becomes -1, which keeps it distinct from
    // the refused 0.
    f.remaining = o.contains("count") ? o.value("count").toInt(-1) : -1;
    if (f.remaining == 0)
        return Response::error(422, QStringLiteral("count doit être positif."),
                               QStringLiteral("validation_error"));
    f.drop = o.value("drop").toBool(false);
    // A negative delay is raised to 0, so it counts as no delay in the test below.
    f.delayMs = qMax(0, o.value("delay_ms").toInt(0));
    f.status = o.value("status").toInt(500);
    if (f.status < 400 || f.status > 599)
        return Response::error(422, QStringLiteral("status doit être un code d'erreur HTTP."),
                               QStringLiteral("validation_error"));
    f.message = o.value("message").toString(QStringLiteral("Erreur simulée par le serveur de test."));
    // A status counts as a failure only if the body names it, since f.status is already 500 by
    // default. For a delay of 200, status 503 and count 2, the list gains a rule with the 200 ms
    // delay and then one with no delay, each with its own count of 2.
    if (f.delayMs > 0 && (f.drop || o.contains("status"))) {
        // A delay and a failure are two separate rules.
        Fault d = f;
        d.drop = false;
        f.delayMs = 0;
        m_faults.append(d);
        m_faults.append(f);
    } else {
        m_faults.append(f);
    }
    return Response::json({{"success", true}, {"faults", int(m_faults.size())}});
}

// Returns the applied mutations in seq order. Payload and result are stored as text and parsed
// again, so that a test reads nested objects; text that is not a JSON object comes out as an empty
// one.
Response ServerCore::controlMutations(Context&) {
    QJsonArray out;
    Statement st = m_db.prepare(
        "SELECT client_mutation_id, device_id, entity_type, entity_id, action, payload, "
        "times_applied, school_id, user_id, result, applied_at FROM applied_mutations ORDER BY seq");
    while (st.next()) {
        out.append(QJsonObject{{"client_mutation_id", st.text(0)},
                               {"device_id", st.text(1)},
                               {"entity_type", st.text(2)},
                               {"entity_id", st.json(3)},
                               {"action", st.text(4)},
                               {"payload", QJsonDocument::fromJson(st.text(5).toUtf8()).object()},
                               {"times_applied", st.integer(6)},
                               {"school_id", st.integer(7)},
                               {"user_id", st.integer(8)},
                               {"result", QJsonDocument::fromJson(st.text(9).toUtf8()).object()},
                               {"applied_at", st.text(10)}});
    }
    return Response::json({{"success", true}, {"data", out}});
}

Response ServerCore::controlRequests(Context&) {
    QJsonArray out;
    for (const RequestRecord& r : m_requests)
        out.append(QJsonObject{{"method", r.method}, {"path", r.path}, {"headers", r.headers}, {"at", r.at}});
    return Response::json({{"success", true}, {"data", out}});
}

// The faults go in every case, but the request log only when the body has "requests" as a JSON
// true. An empty body is therefore a valid call.
Response ServerCore::controlReset(Context& c) {
    m_faults.clear();
    if (QJsonDocument::fromJson(c.request.body).object().value("requests").toBool(false))
        m_requests.clear();
    return Response::json({{"success", true}});
}

} // namespace devserver
