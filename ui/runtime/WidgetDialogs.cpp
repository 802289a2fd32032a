/*
 * Shows blocking message, question and text boxes with Qt widgets and turns the way each one is
 * closed into a return value. Each call builds its dialog on the stack, runs it in a nested event
 * loop with exec(), and reads the result before the dialog goes away. m_parent is read afresh at
 * each call, so a parent destroyed in the meantime just leaves the box without one.
 */
#include "ui/runtime/WidgetDialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace brevaro::runtime {

// Messages often carry server or user text: they are shown as plain text, as
// a browser's alert would, never interpreted as markup.

namespace {

const QString& windowTitle() {
    static const QString title = QStringLiteral("Brevaro Desktop");
    return title;
}

} // namespace

void WidgetDialogs::alert(const QString& message) {
    QMessageBox box(QMessageBox::Information, windowTitle(), message, QMessageBox::NoButton, m_parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(okText, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Escape and closing the window count as a click on this button.
    box.setEscapeButton(ok);
    box.exec();
}

bool WidgetDialogs::confirm(const QString& message) {
    QMessageBox box(QMessageBox::Question, windowTitle(), message, QMessageBox::NoButton, m_parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(okText, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(cancelText, QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    // With buttons added by text, the value of exec() does not name the button, so the pointers
    // are compared.
    return box.clickedButton() == ok;
}

std::optional<QString> WidgetDialogs::prompt(const QString& message, const QString& defaultValue) {
    QInputDialog dialog(m_parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(windowTitle());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(message);
    dialog.setTextValue(defaultValue);
    dialog.setOkButtonText(okText);
    dialog.setCancelButtonText(cancelText);
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // Accepting an empty field returns an empty string, which callers can tell from the nullopt of
    // a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace brevaro::runtime
