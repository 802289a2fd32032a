#pragma once

#include "ui/kit/Overlay.h"

class QPushButton;

namespace brevaro::kit {
class Form;
}

namespace brevaro::screens::common {

// A record's form drawn in the window over its screen, so that the screen's
// banner stays in sight: a titled card holding the form, then "Annuler" and
// the submit button. "Annuler" closes it and keeps what was typed.
class FormDialog : public kit::Overlay {
    Q_OBJECT
public:
    FormDialog(QWidget* host, const QString& title, const QString& submitText, int width);

    kit::Form* form() const { return m_form; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    kit::Form* m_form;
    QPushButton* m_submit;
    QPushButton* m_cancel;
};

} // namespace brevaro::screens::common
