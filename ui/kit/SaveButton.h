#pragma once

#include <QPushButton>
#include <functional>
#include <qcoro/qcorotask.h>

namespace brevaro::kit {

// The primary button of a record form. A press runs the save coroutine; while
// it runs the button is disabled and reads the busy text, and any further
// press (click, Enter, a second trigger) is ignored, so a record is never
// written twice. The button may be destroyed while its save runs.
//
// Given to Form::setSubmitButton, it saves on the form's submitted signal
// (after validation) and keeps the form busy while saving.
class SaveButton : public QPushButton {
    Q_OBJECT
public:
    // A member or free coroutine, never a capturing lambda coroutine: a
    // plain lambda that calls one is fine.
    using Save = std::function<QCoro::Task<>()>;
    inline static const QString kBusyText = QStringLiteral("Enregistrement...");

    explicit SaveButton(const QString& text, const QString& busyText = kBusyText, QWidget* parent = nullptr);

    void setSave(Save save) { m_save = std::move(save); }
    bool isSaving() const { return m_saving; }

public slots:
    // Starts the save unless one runs; false when the press is ignored.
    bool trigger();

signals:
    void savingChanged(bool saving);
    void saveFinished();

private:
    QCoro::Task<> run(Save save);
    void setSaving(bool saving);

    QString m_text;
    QString m_busyText;
    Save m_save;
    bool m_saving = false;
};

} // namespace brevaro::kit
