/*
 * A small HTTP server on the local machine whose answers come from a handler. Bytes are collected
 * per socket until a request is complete; the request is then recorded and passed to the handler,
 * and the reply's kind decides whether the connection is answered, fed slowly, left silent or cut.
 * It answers one request per connection and then closes it.
 */
#include "tests/sync/ScriptedServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace brevaro::sync::testing {

ScriptedServer::ScriptedServer(QObject* parent)
    : QObject(parent) {
    m_handler = [](const Request&) { return Reply::json(200, "{}"); };
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

ScriptedServer::~ScriptedServer() {
    // Sockets kept open by a Hang reply are cut here, so their clients stop waiting.
    for (const auto& socket : m_hanging) {
        if (socket)
            socket->abort();
    }
}

bool ScriptedServer::listen() {
    // Port 0 lets the system pick a free port, so url() is useful only after this call.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString ScriptedServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

int ScriptedServer::countFor(const QByteArray& path) const {
    int n = 0;
    for (const Request& r : m_requests)
        n += r.path == path ? 1 : 0;
    return n;
}

void ScriptedServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Clears the buffer with its socket; a later socket at the same address would otherwise
        // inherit old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void ScriptedServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        QByteArray target = first.value(1);
        if (const qsizetype q = target.indexOf('?'); q >= 0)
            target.truncate(q);
        request.path = target;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The body is not complete yet, so the buffer stays untouched and is parsed again when
        // more arrives. With the header end at 100 and a length of 20, 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        const Reply reply = m_handler(request);
        emit requestReceived();
        switch (reply.kind) {
        case Reply::Kind::Drop:
            socket->abort();
            return;
        case Reply::Kind::Hang:
            m_hanging.append(socket);
            return;
        case Reply::Kind::Respond:
        case Reply::Kind::Drip:
            break;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // Drip replies announce the full size too, so the client knows that more is to come.
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        QPointer<QTcpSocket> target2(socket);
        if (reply.kind == Reply::Kind::Drip) {
            socket->write(head);
            // The timer belongs to the socket and goes away with it, so no tick can reach a
            // deleted socket.
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
                if (*sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                // Sends one byte per tick: a 5-byte body with a delay of 100 ms takes five ticks,
                // and the sixth closes the connection.
                socket->write(body.mid((*sent)++, 1));
            });
            timer->start(reply.delayMs);
            return;
        }
        const QByteArray response = head + reply.body;
        const auto send = [target2, response] {
            // The client may have gone during the delay; the QPointer is then null and nothing is
            // sent.
            if (!target2)
                return;
            target2->write(response);
            target2->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
        return;
    }
}

} // namespace brevaro::sync::testing
