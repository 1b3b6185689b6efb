// A small HTTP server for the update tests and benchmark, inside the test on 127.0.0.1 with a
// port of the system's choice. Each path has a scripted answer: a normal one, one without
// Content-Length, a stall, a truncation or extra bytes past the announced length.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <map>

namespace qvtest {

// NotFound answers like a path that was never set: 404 with an empty body. Stall is the only kind
// that keeps the connection open after answering.
enum class Answer { Normal, NoLength, Stall, Truncated, ExtraBytes, NotFound };

struct ScriptedAnswer {
    QByteArray body;
    Answer kind = Answer::Normal;
};

class UpdateTestServer : public QObject {
public:
    // Port 0 lets the system pick a free port. The result of listen is not checked here:
    // listening() reports it, and url() then carries port 0.
    UpdateTestServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        // One newConnection signal can stand for several waiting connections, so the loop takes
        // them until nextPendingConnection returns null.
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
        });
    }

    // A second set for the same path replaces the first answer. The count kept in requests_ is not
    // reset.
    void set(const QByteArray& path, QByteArray body, Answer kind = Answer::Normal)
    {
        answers_[path] = ScriptedAnswer{std::move(body), kind};
    }
    QUrl url(const QByteArray& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path)));
    }
    int requests(const QByteArray& path) const
    {
        const auto found = requests_.find(path);
        return found == requests_.end() ? 0 : found->second;
    }
    bool listening() const { return server_.isListening(); }

private:
    // The socket is the context of both connections, so its lambda goes away when deleteLater
    // destroys the socket after the client or the server disconnects.
    void accept(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request can arrive over several readyRead signals. pending_ collects the bytes per
            // socket until the blank line that ends the head. The request body is never read. The
            // path is the second space-separated word of the request line: "GET /u.bin HTTP/1.1"
            // gives "/u.bin", with any query left in it.
            QByteArray& request = pending_[socket];
            request += socket->readAll();
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            const QByteArray path = request.split(' ').value(1);
            // The buffer is dropped before answering, so the next bytes on this socket would start
            // a new request.
            pending_.erase(socket);
            ++requests_[path];
            answer(socket, path);
        });
    }

    void answer(QTcpSocket* socket, const QByteArray& path)
    {
        const auto found = answers_.find(path);
        if (found == answers_.end() || found->second.kind == Answer::NotFound) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const ScriptedAnswer& scripted = found->second;
        const QByteArray& body = scripted.body;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        // Without Content-Length the client can only find the end of the body by the close that
        // follows.
        if (scripted.kind != Answer::NoLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket->write(head + "\r\n");
        switch (scripted.kind) {
        case Answer::Stall:  // half of the body, then silence with the connection open
            socket->write(body.left(body.size() / 2));
            return;
        // Content-Length still announces the whole body: for 1000 bytes the head says 1000, 500
        // are sent, then the connection closes.
        case Answer::Truncated: socket->write(body.left(body.size() / 2)); break;
        // 4096 'X' bytes follow the announced body, so a client that reads past Content-Length
        // sees them.
        case Answer::ExtraBytes: socket->write(body + QByteArray(4096, 'X')); break;
        default: socket->write(body); break;
        }
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QByteArray, ScriptedAnswer> answers_;
    // Counted per path as each request head completes, even for 404 answers.
    std::map<QByteArray, int> requests_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

}  // namespace qvtest
