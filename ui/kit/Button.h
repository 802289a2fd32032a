#pragma once

#include <QString>

class QAbstractButton;
class QPushButton;
class QToolButton;
class QWidget;

namespace brevaro::kit {

// Secondary is the quiet default; Primary (forest green) is the one main
// action of a screen; Danger destroys or cancels; Ghost is a text link.
enum class ButtonKind { Secondary, Primary, Gold, Danger, Ghost };

// Labels show "&" as written ("Encaisser & Imprimer"): Qt would read it as a
// shortcut marker, so the kit doubles it. buttonText() gives the label back
// as shown; use setButtonText() to change a label later.
void setButtonText(QAbstractButton* button, const QString& text);
QString buttonText(const QAbstractButton* button);

QPushButton* makeButton(const QString& text, ButtonKind kind = ButtonKind::Secondary,
                        const QString& iconName = {}, QWidget* parent = nullptr);
void setButtonKind(QPushButton* button, ButtonKind kind);
// Re-draws a button's built-in icon in the colour its kind shows text in.
void setButtonIcon(QPushButton* button, const QString& iconName);

// A square button that only shows an icon; accessibleName is required since
// there is no visible text, and doubles as its tooltip.
QToolButton* makeIconButton(const QString& iconName, const QString& accessibleName,
                            QWidget* parent = nullptr);

} // namespace brevaro::kit
