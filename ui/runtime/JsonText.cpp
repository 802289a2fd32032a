/*
 * Converts between JSON values and text, and reads ids and truth values out of loosely typed JSON.
 * QJsonDocument holds only an object or an array at the top, so both directions wrap a scalar in a
 * one-element array. exactInteger is the shared rule for whole numbers: appendJsonValue and idText
 * use it so that an id is written digit for digit or not taken as an integer at all.
 */
#include "ui/runtime/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariant>
#include <cmath>

namespace brevaro::runtime {

QByteArray toJsonText(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Wrap the scalar in an array and strip the brackets.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Compact form adds no spaces or line end, so dropping the first and last byte turns [true]
    // into true.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Appends to out without clearing it, so a caller can build a larger text piece by piece. Strings
// and whole numbers are written directly; the rest goes through toJsonText.
void appendJsonValue(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: {
        static const char hex[] = "0123456789abcdef";
        const QByteArray utf8 = value.toString().toUtf8();
        out += '"';
        for (const char ch : utf8) {
            // Unsigned, because a plain char may be negative for bytes from 0x80 up, which would
            // then pass the c < 0x20 test. Those bytes belong to multi-byte UTF-8 characters and
            // are copied unchanged.
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                switch (c) {
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                }
            } else {
                out += char(c);
            }
        }
        out += '"';
        return;
    }
    case QJsonValue::Double:
        if (const auto whole = exactInteger(value))
            out += QByteArray::number(*whole);
        else
            out += toJsonText(value);
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return;
    default:
        out += toJsonText(value);
    }
}

// The text null succeeds and gives a null value, which differs from the nullopt of a failure.
// error is written only on failure.
std::optional<QJsonValue> parseJsonText(const QByteArray& text, QString* error) {
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return QJsonValue(doc.object());
        if (doc.isArray())
            return QJsonValue(doc.array());
    }
    // A top-level scalar: parse it as the single element of an array.
    const QByteArray trimmed = text.trimmed();
    // Text opening with a brace or bracket has already failed as a document, so wrapping it is
    // pointless.
    if (!trimmed.isEmpty() && trimmed.front() != '{' && trimmed.front() != '[') {
        QJsonParseError inner{};
        // The wrapped array must hold exactly one element: "1,2" parses as [1,2] but is not one
        // value, so it is refused.
        QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &inner);
        if (inner.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().at(0);
    }
    // Reports the first parse, whose position refers to the caller's text and not to the wrapped
    // copy.
    if (error)
        *error = trimmed.isEmpty() ? QStringLiteral("réponse vide") : parseError.errorString();
    return std::nullopt;
}

std::optional<qint64> exactInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // toInteger answers its default for anything that is not a whole number
    // within 64 bits: two defaults that disagree tell it apart from a real 0 or 1.
    const qint64 whole = value.toInteger(0);
    // 7 answers 7 both times and passes; 1.5 answers 0, then 1, and is refused.
    if (whole != value.toInteger(1))
        return std::nullopt;
    constexpr qint64 exactDoubleLimit = qint64(1) << 53;
    if (whole >= -exactDoubleLimit && whole <= exactDoubleLimit)
        return whole;
    // Beyond 2^53 only a number parsed as an integer is exact; a double there
    // may stand for several neighbouring ids.
    if (value.toVariant().typeId() == QMetaType::LongLong)
        return whole;
    return std::nullopt;
}

// A string is returned as it stands, even empty, and the number 12 gives "12". A fraction,
// boolean, null, array or object gives nullopt.
std::optional<QString> idText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (const auto whole = exactInteger(value))
        return QString::number(*whole);
    return std::nullopt;
}

QString idTextOrEmpty(const QJsonValue& value) {
    return idText(value).value_or(QString());
}

// A missing key reads as Undefined, so it gives an empty string, just as null does.
QString idTextOrEmpty(const QJsonObject& object, const char* key) {
    return idTextOrEmpty(object.value(QLatin1String(key)));
}

// Follows JavaScript's truthiness: 0, NaN, the empty string, null and undefined are false, while
// the string "0" and an empty array or object are true.
bool isTruthy(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d != 0 && !std::isnan(d);
    }
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    default:
        return false;
    }
}

} // namespace brevaro::runtime
