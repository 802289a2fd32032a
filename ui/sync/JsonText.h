#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace brevaro::sync {

// Compact JSON text of any value, scalars included (QJsonDocument alone only
// writes objects and arrays).
QByteArray toJsonText(const QJsonValue& value);

// Appends the JSON text of a value to out; strings are escaped by hand,
// which is much cheaper than a document per value.
void appendJsonValue(QByteArray& out, const QJsonValue& value);

// Parses any JSON text, scalars included. nullopt when the text is not JSON;
// the error text is then put in *error when given.
std::optional<QJsonValue> parseJsonText(const QByteArray& text, QString* error = nullptr);

// The text form of an identifier sent by the server: strings unchanged,
// whole numbers as their integer text (812, never 812.0), other numbers in
// their shortest form. nullopt for null, booleans, objects and arrays.
std::optional<QString> idText(const QJsonValue& value);

// JavaScript truthiness, the rule the server's flags were written for.
bool isTruthy(const QJsonValue& value);

} // namespace brevaro::sync
