/*
 * Shows one message at a time in a band, with a tone and icon chosen by its kind. Every message
 * passes through display(), which cancels the previous countdown and may start a new one; the
 * close button and the countdowns all end in clear(). A generation number ties a countdown on
 * external timers to its own message.
 */
#include "ui/kit/Banner.h"

#include "ui/kit/Button.h"
#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Timers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace brevaro::kit {

Banner::Banner(QWidget* parent)
    : QFrame(parent)
    , m_icon(new IconView(QStringLiteral("info"), 20))
    , m_text(plainLabel())
    , m_close(makeIconButton(QStringLiteral("x"), QStringLiteral("Fermer le message"))) {
    m_text->setProperty("kitRole", QStringLiteral("bannerText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_close->setIconSize(QSize(14, 14));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 8, 10);
    layout->setSpacing(10);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    layout->addWidget(m_close, 0, Qt::AlignTop);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Banner::clear);
    connect(m_close, &QToolButton::clicked, this, &Banner::clear);
    setAccessibleName(QStringLiteral("Message"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hide();
}

void Banner::showMessage(Kind kind, const QString& text) {
    display(kind, text, kind == Kind::Success);
}

void Banner::showBriefly(Kind kind, const QString& text) {
    display(kind, text, true);
}

void Banner::display(Kind kind, const QString& text, bool clears) {
    // Both tables are indexed by the value of Kind, so their order must follow the enum: Success
    // is 3 and gives "success" and "check-circle".
    static const char* const tones[] = {"error", "warning", "info", "success"};
    static const char* const icons[] = {"alert", "alert", "info", "check-circle"};
    const int index = static_cast<int>(kind);
    m_kind = kind;
    m_text->setText(text);
    m_icon->setIconName(QLatin1String(icons[index]));
    setStyleProperty(this, "tone", QLatin1String(tones[index]));
    setAccessibleDescription(text);
    setVisible(!text.isEmpty());
    m_timer.stop();
    const int generation = ++m_generation;
    if (text.isEmpty() || !clears)
        return;
    if (!m_timers) {
        m_timer.start(m_delay);
        return;
    }
    // Only this message goes: a later one keeps its own delay.
    m_timers->singleShot(m_delay, this, [this, generation] {
        if (generation == m_generation)
            clear();
    });
}

void Banner::clear() {
    m_timer.stop();
    ++m_generation;
    // Remembered before the text is wiped, so clearing an empty banner emits nothing. The signal
    // comes last, so a slot may show a new message without having it hidden again.
    const bool had = !m_text->text().isEmpty();
    m_text->clear();
    setAccessibleDescription({});
    hide();
    if (had)
        emit cleared();
}

QString Banner::text() const {
    return m_text->text();
}

} // namespace brevaro::kit
