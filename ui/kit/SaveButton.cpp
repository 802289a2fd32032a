#include "ui/kit/SaveButton.h"

#include "ui/kit/Button.h"

#include <QDebug>
#include <QPointer>

namespace brevaro::kit {

SaveButton::SaveButton(const QString& text, const QString& busyText, QWidget* parent)
    : QPushButton(parent)
    , m_text(text)
    , m_busyText(busyText) {
    setButtonText(this, text);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setButtonKind(this, ButtonKind::Primary);
    connect(this, &QPushButton::clicked, this, &SaveButton::trigger);
}

bool SaveButton::trigger() {
    if (m_saving || !m_save)
        return false;
    setSaving(true);
    // Runs on by itself; the copy of the save keeps it whole should the
    // screen set another one meanwhile.
    auto running = run(m_save);
    Q_UNUSED(running);
    return true;
}

QCoro::Task<> SaveButton::run(Save save) {
    QPointer<SaveButton> self(this);
    try {
        co_await save();
    } catch (const std::exception& e) {
        // The save reports its own failures; one that escapes still must
        // not leave the button locked.
        qWarning().noquote() << "Erreur lors de l'enregistrement :" << e.what();
    }
    if (!self)
        co_return;
    setSaving(false);
    emit saveFinished();
}

void SaveButton::setSaving(bool saving) {
    m_saving = saving;
    setEnabled(!saving);
    setButtonText(this, saving ? m_busyText : m_text);
    emit savingChanged(saving);
}

} // namespace brevaro::kit
