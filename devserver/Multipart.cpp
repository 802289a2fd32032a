/*
 * Turns a raw multipart/form-data body into a list of named parts, or into no value at the first
 * departure from the expected layout. readMultipart takes the boundary from the header, walks the
 * body from delimiter to delimiter and hands each slice to readPart, which splits headers from
 * data. One bad part rejects the whole body, so a caller never sees a partial form.
 */
#include "devserver/Multipart.h"

namespace devserver {

namespace {

// The value of `key=` in a header's parameters, quotes removed.
QByteArray parameter(const QByteArray& header, const QByteArray& key) {
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        const qsizetype eq = piece.indexOf('=');
        // Skips pieces without a name before '=', such as the leading "form-data". Only the
        // piece's name is lowered, so key must be passed in lower case.
        if (eq <= 0 || piece.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

std::optional<FormPart> readPart(const QByteArray& raw) {
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    FormPart part;
    bool described = false;
    for (const QByteArray& line : raw.left(headEnd).split('\n')) {
        const QByteArray header = line.trimmed();
        const qsizetype colon = header.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = header.left(colon).trimmed().toLower();
        const QByteArray value = header.mid(colon + 1).trimmed();
        if (key == "content-disposition") {
            if (!value.toLower().startsWith("form-data"))
                return std::nullopt;
            described = true;
            part.name = QString::fromUtf8(parameter(value, "name"));
            part.fileName = QString::fromUtf8(parameter(value, "filename"));
        } else if (key == "content-type") {
            part.contentType = value.toLower();
        }
    }
    if (!described || part.name.isEmpty())
        return std::nullopt;
    part.data = raw.mid(headEnd + 4);
    return part;
}

} // namespace

const FormPart* Form::part(const QString& name) const {
    // With duplicate names the first part wins. The pointer leads into parts and holds only while
    // that list lives unchanged.
    for (const FormPart& p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

std::optional<QString> Form::text(const QString& name) const {
    if (const FormPart* p = part(name))
        return QString::fromUtf8(p->data);
    return std::nullopt;
}

bool isMultipart(const QByteArray& contentType) {
    return contentType.trimmed().toLower().startsWith("multipart/form-data");
}

std::optional<Form> readMultipart(const QByteArray& contentType, const QByteArray& body) {
    if (!isMultipart(contentType))
        return std::nullopt;
    const QByteArray boundary = parameter(contentType, "boundary");
    // RFC 2046 limits a boundary to 70 characters.
    if (boundary.isEmpty() || boundary.size() > 70)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter))
        return std::nullopt;
    Form form;
    qsizetype at = delimiter.size();
    while (true) {
        // After a delimiter: "--" closes the body, CRLF opens a part.
        if (body.mid(at, 2) == "--")
            return form;
        // mid past the end gives an empty array, so a body cut short after a delimiter ends here.
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        // The CRLF before a delimiter belongs to the delimiter, which keeps it out of the part's
        // data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            return std::nullopt;
        std::optional<FormPart> part = readPart(body.mid(at, next - at));
        if (!part)
            return std::nullopt;
        form.parts.append(std::move(*part));
        // With delimiter "--x" and next = 12, CRLF fills 12 and 13 and the delimiter 14 to 16, so
        // at becomes 17.
        at = next + 2 + delimiter.size();
    }
}

} // namespace devserver
