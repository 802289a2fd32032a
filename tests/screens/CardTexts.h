#pragma once

#include "ui/kit/Badge.h"

#include <QJsonObject>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace brevaro::screens::testing {

// What a card shows, in the order its labels were made; every label must be
// plain text, since each shows stored data.
inline QStringList textsOf(const QWidget* card) {
    QStringList texts;
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty())
            continue;
        if (label->textFormat() != Qt::PlainText)
            texts << QStringLiteral("<not plain text>");
        texts << label->text();
    }
    return texts;
}

// The badges of a card as "text/tone".
inline QStringList badgesOf(const QWidget* card) {
    QStringList out;
    for (const kit::Badge* badge : card->findChildren<kit::Badge*>())
        out << badge->text() + QLatin1Char('/') + kit::toneName(badge->tone());
    return out;
}

inline QStringList keysOf(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace brevaro::screens::testing
