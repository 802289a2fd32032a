/*
 * Creates the kit's buttons and keeps label, kind and icon consistent. The kind and the icon name
 * are stored as properties on the button itself, so a later change of kind can redraw the icon in
 * the matching colour.
 */
#include "ui/kit/Button.h"

#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

namespace brevaro::kit {

namespace {

QString kindName(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::Primary:
        return QStringLiteral("primary");
    case ButtonKind::Gold:
        return QStringLiteral("gold");
    case ButtonKind::Danger:
        return QStringLiteral("danger");
    case ButtonKind::Ghost:
        return QStringLiteral("ghost");
    case ButtonKind::Secondary:
        break;
    }
    // Secondary leaves the switch to arrive here, as would a value outside the enum.
    return QStringLiteral("secondary");
}

// Takes the name rather than the enum because setButtonIcon() reads it back from the button's
// property. A button with no kind gives an empty string and gets the ink colour.
QColor textColorFor(const QString& kind) {
    if (kind == QLatin1String("primary") || kind == QLatin1String("gold") || kind == QLatin1String("danger"))
        return QColor(color::card);
    if (kind == QLatin1String("ghost"))
        return QColor(color::green);
    return QColor(color::ink);
}

} // namespace

void setButtonText(QAbstractButton* button, const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    button->setText(escaped);
}

// Undoes setButtonText() exactly: "A & B" is stored as "A && B" and comes back as "A & B", and "A
// && B" is stored with four signs and comes back with two.
QString buttonText(const QAbstractButton* button) {
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text;
}

QPushButton* makeButton(const QString& text, ButtonKind kind, const QString& iconName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    setButtonText(button, text);
    button->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog, push buttons are auto-default by default, and Enter could then press one
    // unintentionally.
    button->setAutoDefault(false);
    // The kind goes before the icon, whose colour is derived from it.
    setButtonKind(button, kind);
    if (!iconName.isEmpty())
        setButtonIcon(button, iconName);
    return button;
}

void setButtonKind(QPushButton* button, ButtonKind kind) {
    setStyleProperty(button, "kind", kindName(kind));
    // The colour is fixed in the icon when it is drawn, so a new kind needs a redraw; buttons
    // without a recorded icon name skip it.
    const QString icon = button->property("kitIcon").toString();
    if (!icon.isEmpty())
        setButtonIcon(button, icon);
}

void setButtonIcon(QPushButton* button, const QString& iconName) {
    button->setProperty("kitIcon", iconName);
    button->setIcon(builtinIcon(iconName, textColorFor(button->property("kind").toString())));
    button->setIconSize(QSize(18, 18));
}

QToolButton* makeIconButton(const QString& iconName, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(builtinIcon(iconName, QColor(color::secondary)));
    button->setIconSize(QSize(18, 18));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("kind", QStringLiteral("ghost"));
    // A QToolButton takes focus only by Tab by default; this adds focus by click.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace brevaro::kit
