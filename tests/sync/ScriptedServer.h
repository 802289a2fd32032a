#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace brevaro::sync::testing {

// A small HTTP/1.1 server on 127.0.0.1:0 whose answers the test scripts:
// a status and body, an answer after a delay, a dropped connection, or no
// answer at all. Every request is recorded.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;                       // without the query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };
    struct Reply {
        // Drip: the head at once, then the body one byte every delayMs.
        enum class Kind { Respond, Drop, Hang, Drip };
        Kind kind = Kind::Respond;
        int status = 200;
        QByteArray body = "{}";
        int delayMs = 0;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers = {};
        static Reply json(int status, QByteArray body) { return {Kind::Respond, status, std::move(body), 0}; }
        static Reply html(int status, QByteArray body) {
            return {Kind::Respond, status, std::move(body), 0, "text/html; charset=utf-8"};
        }
        static Reply redirect(QByteArray location) {
            return {Kind::Respond, 302, {}, 0, "text/html", {{"Location", std::move(location)}}};
        }
        static Reply drop() { return {Kind::Drop, 0, {}, 0}; }
        static Reply hang() { return {Kind::Hang, 0, {}, 0}; }
        static Reply drip(QByteArray body, int intervalMs) { return {Kind::Drip, 200, std::move(body), intervalMs}; }
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit ScriptedServer(QObject* parent = nullptr);
    ~ScriptedServer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port>
    QString url() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }
    int countFor(const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_hanging;
};

} // namespace brevaro::sync::testing
