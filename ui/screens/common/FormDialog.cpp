/*
 * Assembles a form, a cancel button and a submit button into a card on an overlay. Only cancelling
 * is connected here; the code that opens the dialog fills form() and handles its submission.
 */
#include "ui/screens/common/FormDialog.h"

#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::common {

FormDialog::FormDialog(QWidget* host, const QString& title, const QString& submitText, int width)
    : kit::Overlay(host, title)
    , m_form(new kit::Form)
    , m_submit(kit::makeButton(submitText, kit::ButtonKind::Primary))
    , m_cancel(kit::makeButton(QStringLiteral("Annuler"))) {
    setPanelWidth(width);
    // A stray click beside the panel must not close a half-filled form.
    setCloseOnBackdrop(false);
    auto* card = new kit::Card(title);
    body()->addWidget(card);
    card->addWidget(m_form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    card->body()->addLayout(buttons);
    m_form->setSubmitButton(m_submit);
    connect(m_cancel, &QPushButton::clicked, this, &kit::Overlay::dismiss);
}

} // namespace brevaro::screens::common
