#pragma once

#include <QString>
#include <exception>

namespace brevaro::host {

// A rejected host operation. The interface receives the text only, as the
// host's rejections carry no structure.
class HostError : public std::exception {
public:
    explicit HostError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace brevaro::host
