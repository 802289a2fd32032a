#pragma once

#include "ui/runtime/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace brevaro::runtime {

// The real dialogs: application-modal message and input boxes with French
// buttons ("OK" to accept, "Annuler" to cancel), centred on the parent widget
// when one is set (the main window).
class WidgetDialogs final : public Dialogs {
public:
    explicit WidgetDialogs(QWidget* parent = nullptr)
        : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    QWidget* parentWidget() const { return m_parent; }

    void alert(const QString& message) override;
    bool confirm(const QString& message) override;
    std::optional<QString> prompt(const QString& message, const QString& defaultValue = {}) override;

    static inline const QString okText = QStringLiteral("OK");
    static inline const QString cancelText = QStringLiteral("Annuler");

private:
    QPointer<QWidget> m_parent;
};

} // namespace brevaro::runtime
