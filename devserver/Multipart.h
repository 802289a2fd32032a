#pragma once

// A strict reader of multipart/form-data bodies, the only form the intake
// sends files in.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace devserver {

struct FormPart {
    QString name;
    QString fileName; // empty for a text field
    QByteArray contentType;
    QByteArray data;
    bool isFile() const { return !fileName.isEmpty(); }
};

struct Form {
    QList<FormPart> parts;
    const FormPart* part(const QString& name) const;
    // The text of a field; no value when the form has no such field.
    std::optional<QString> text(const QString& name) const;
};

// Reads the body of a request whose Content-Type header is `contentType`.
// No value when the header names no boundary or the body does not follow it,
// or a part has no name.
std::optional<Form> readMultipart(const QByteArray& contentType, const QByteArray& body);

bool isMultipart(const QByteArray& contentType);

} // namespace devserver
