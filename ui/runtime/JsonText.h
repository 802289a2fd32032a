#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace brevaro::runtime {

// Compact JSON text of any value, scalars included (QJsonDocument alone only
// writes objects and arrays).
QByteArray toJsonText(const QJsonValue& value);

// Appends the JSON text of a value to out; strings are escaped by hand,
// which is much cheaper than a document per value.
void appendJsonValue(QByteArray& out, const QJsonValue& value);

// Parses any JSON text, scalars included. nullopt when the text is not JSON;
// the error text is then put in *error when given.
std::optional<QJsonValue> parseJsonText(const QByteArray& text, QString* error = nullptr);

// The whole number a JSON number stands for exactly: integers as parsed
// (all 64 bits), and doubles with no fraction up to 2^53. nullopt for a
// fraction, a number outside 64 bits, a double too large to be exact, or
// anything that is not a number: two ids must never meet in one value.
std::optional<qint64> exactInteger(const QJsonValue& value);

// The text form of an identifier sent by the server: strings unchanged,
// whole numbers as their exact decimal (812, never 812.0 or 8.12e2).
// nullopt for any other number (see exactInteger), null, booleans, objects
// and arrays.
std::optional<QString> idText(const QJsonValue& value);

// A text or id as the server sends it (a number as its digits, see
// idText), anything else empty: for values only ever shown.
QString idTextOrEmpty(const QJsonValue& value);
// The same for the value of an object's key.
QString idTextOrEmpty(const QJsonObject& object, const char* key);

// JavaScript truthiness, the rule the server's flags were written for.
bool isTruthy(const QJsonValue& value);

} // namespace brevaro::runtime
