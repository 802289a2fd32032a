/*
 * Lets tests fetch over a real socket while choosing the exact answer. The constructor already
 * listens, so base and url are usable at once; route fills the table that onData consults when a
 * request's headers are complete. Replies are sent from socket signals, so the server's thread
 * must run its event loop while a client waits.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <optional>

// A small HTTP/1.1 server on 127.0.0.1:0 answering canned responses per
// path, with control over what goes on the wire (a missing length, a body cut
// short), and a record of the requests it saw.
class TinyHttpServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool announceLength = true;        // else the body ends when the connection closes
        std::optional<qsizetype> cutAfter; // send only this many body bytes, then close
    };
    struct Request {
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
    };

    TinyHttpServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which base reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString url(const QString& path) const { return base() + path; }
    void route(const QByteArray& path, Response r) { m_routes[path] = std::move(r); }
    const QList<Request>& requests() const { return m_requests; }

private:
    void onData(QTcpSocket* socket) {
        // Headers may arrive in several pieces, so bytes are kept per socket until the blank line
        // shows up.
        QByteArray& buf = m_buffers[socket];
        buf += socket->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        buf.clear();
        Request req;
        // The lookup key is the raw request target, query included: "GET /a?x=1 HTTP/1.1" gives
        // "/a?x=1". A malformed first line gives an empty path.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(req);

        const Response r = m_routes.value(req.path, Response{404, "not found", {}, true, {}});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        for (const auto& [name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        const bool bodyless = r.status == 204 || r.status == 304;
        // The announced length is that of the full body even with cutAfter set: 10 bytes cut after
        // 4 announce 10, send 4 and close, which the client sees as a broken transfer.
        if (r.announceLength && !bodyless)
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (!bodyless)
            out += r.cutAfter ? r.body.left(*r.cutAfter) : r.body;
        socket->write(out);
        // Closing waits until the pending bytes are written, and it also marks the end of a body
        // sent without a length.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};
