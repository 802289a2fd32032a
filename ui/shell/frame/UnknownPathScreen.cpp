/*
 * Builds the page shown for an address without a screen: a centred card with an icon, a title, a
 * sentence naming the path and a button back to the home. The sentence is put together twice from
 * the same two halves, once as rich text for the label and once as plain text by message(), which
 * also serves as the label's accessible name. Nothing is kept after construction; the button asks
 * for the path "/" through navigateFrom().
 */
#include "ui/shell/frame/UnknownPathScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"
#include "ui/shell/frame/FrameIcons.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::shell {

namespace {
// Both halves are plain text, so whoever puts them into rich text escapes them there.
const QString before = QStringLiteral("Aucun écran ne correspond à ");
const QString after =
    QStringLiteral(". Si vous y êtes arrivé depuis le menu, signalez-le : c'est un défaut de "
                   "l'application, pas une manipulation de votre part.");
} // namespace

QString UnknownPathScreen::message(const QString& path) {
    return before + path + after;
}

UnknownPathScreen::UnknownPathScreen(const QString& path, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("unknownPathScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch();

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("unknownPathCard"));
    card->setFixedWidth(520); // wrapped text in a centred card needs a settled width
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(12);

    auto* icon = new kit::IconView(QString(), 40, card);
    icon->setPathData(icons::compass);
    icon->setObjectName(QStringLiteral("unknownPathIcon"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Rubrique introuvable"), card);
    title->setObjectName(QStringLiteral("unknownPathTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // The path comes from the address: it is escaped before it enters rich text.
    auto* text = new QLabel(card);
    text->setObjectName(QStringLiteral("unknownPathText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // The path is appended after arg() has run, so a path such as "/x%2" keeps its "%2" instead of
    // having it taken for a placeholder.
    text->setText(before.toHtmlEscaped() +
                  QStringLiteral("<span style=\"font-family:'%1'; color:%2;\">")
                      .arg(kit::kMonoFamily, QColor(kit::color::ink).name()) +
                  path.toHtmlEscaped() + QStringLiteral("</span>") + after.toHtmlEscaped());
    // Plain text here, so assistive tools read the path itself and not the span or escaped
    // characters.
    text->setAccessibleName(message(path));
    // 64 is the card's left and right margins (32 + 32), which leaves the text 456 of the 520
    // pixels.
    text->setMinimumHeight(text->heightForWidth(520 - 64));
    layout->addWidget(text);

    QPushButton* home =
        kit::makeButton(QStringLiteral("Revenir à l'accueil"), kit::ButtonKind::Primary, {}, card);
    home->setObjectName(QStringLiteral("unknownPathHome"));
    connect(home, &QPushButton::clicked, this, [this] { navigateFrom(this, QStringLiteral("/")); });
    layout->addWidget(home, 0, Qt::AlignHCenter);

    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
}

} // namespace brevaro::shell
