#include "ui/kit/Form.h"

#include "ui/kit/NumberFields.h"
#include "ui/kit/SaveButton.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace brevaro::kit {

QString fieldValue(const QWidget* field) {
    if (!field)
        return {};
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text().trimmed();
    if (const auto* text = qobject_cast<const QTextEdit*>(field))
        return text->toPlainText().trimmed();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field))
        return plain->toPlainText().trimmed();
    if (const auto* box = qobject_cast<const QCheckBox*>(field))
        return box->isChecked() ? QStringLiteral("1") : QString();
    const QMetaObject* meta = field->metaObject();
    // Kit fields declare their value as the USER property; a plain combo box's
    // USER property is its text, so take its item data first.
    const QMetaProperty user = meta->userProperty();
    const bool kitUser = user.isValid() && user.enclosingMetaObject() != &QComboBox::staticMetaObject &&
                         user.enclosingMetaObject() != &QDateEdit::staticMetaObject &&
                         user.enclosingMetaObject() != &QDateTimeEdit::staticMetaObject;
    if (kitUser)
        return user.read(field).toString().trimmed();
    if (const auto* combo = qobject_cast<const QComboBox*>(field)) {
        const QVariant data = combo->currentData();
        return data.isValid() ? data.toString() : combo->currentText().trimmed();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field)) {
        if (const auto* dates = qobject_cast<const QDateTimeEdit*>(field))
            return dates->date().toString(Qt::ISODate);
        return spin->text().trimmed();
    }
    if (user.isValid())
        return user.read(field).toString().trimmed();
    return {};
}

// ---------------------------------------------------------------------------

FormRow::FormRow(const QString& label, QWidget* field, bool required, QWidget* parent)
    : QWidget(parent)
    , m_field(field)
    , m_labelText(label)
    // Made inside the row: a parentless label shown with setVisible(true)
    // would open a window of its own for a moment.
    , m_label(plainLabel(label, this))
    , m_mark(plainLabel(QStringLiteral("*"), this))
    , m_error(plainLabel({}, this))
    , m_hint(plainLabel({}, this))
    , m_required(required) {
    m_label->setProperty("kitRole", QStringLiteral("fieldLabel"));
    m_mark->setProperty("kitRole", QStringLiteral("requiredMark"));
    m_mark->setAccessibleName(QStringLiteral("obligatoire"));
    m_error->setProperty("kitRole", QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_hint->setProperty("kitRole", QStringLiteral("fieldHint"));
    m_hint->setWordWrap(true);
    m_hint->hide();
    m_mark->setVisible(required);

    auto* labelLine = new QHBoxLayout;
    labelLine->setContentsMargins(0, 0, 0, 0);
    labelLine->setSpacing(3);
    labelLine->addWidget(m_label);
    labelLine->addWidget(m_mark);
    labelLine->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(labelLine);
    if (field) {
        field->setParent(this);
        layout->addWidget(field);
        m_label->setBuddy(field);
        // A composite field (text area, student picker) takes the focus in an
        // inner widget: that one is what a screen reader announces.
        for (QWidget* named : {field, field->focusProxy()}) {
            if (named && named->accessibleName().isEmpty())
                named->setAccessibleName(label);
        }
        // Typing again takes the error away; the next submit checks anew.
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            connect(edit, &QLineEdit::textEdited, this, &FormRow::clearError);
        else if (auto* combo = qobject_cast<QComboBox*>(field))
            connect(combo, &QComboBox::currentIndexChanged, this, &FormRow::clearError);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
            connect(spin, &QAbstractSpinBox::editingFinished, this, &FormRow::clearError);
        else if (const QMetaProperty user = field->metaObject()->userProperty();
                 user.isValid() && user.hasNotifySignal())
            connect(field, user.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("clearError()")));
    }
    layout->addWidget(m_error);
    layout->addWidget(m_hint);
}

void FormRow::setRequired(bool required) {
    m_required = required;
    m_mark->setVisible(required);
}

void FormRow::setHint(const QString& hint) {
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

QString FormRow::validate() {
    const QString current = value();
    QString problem;
    if (m_required && current.isEmpty())
        problem = kRequiredMessage;
    else if (auto* number = qobject_cast<NumberField*>(m_field); number && !current.isEmpty())
        problem = number->error();
    if (problem.isEmpty() && m_validator && !current.isEmpty())
        problem = m_validator(current);
    setError(problem);
    return problem;
}

void FormRow::setError(const QString& error) {
    // Every change of the field clears the error: when there is none, the
    // field is not polished again for nothing.
    if (error == m_error->text())
        return;
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (m_field) {
        setStyleProperty(m_field, "invalid", !error.isEmpty());
        m_field->setAccessibleDescription(error);
        if (QWidget* focused = m_field->focusProxy())
            focused->setAccessibleDescription(error);
    }
}

QString FormRow::error() const {
    return m_error->text();
}

// ---------------------------------------------------------------------------

Form::Form(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    // Spare height goes below the last row, never between rows.
    m_layout->addStretch(1);
}

void Form::insertItem(QWidget* widget, QLayout* layout, Place place) {
    // Rows go above a submit line the form placed; notes and the rest go last.
    const int submitAt = m_submitLine ? m_layout->indexOf(m_submitLine) : -1;
    const int at = place == Place::BeforeSubmit && submitAt >= 0 ? submitAt : m_layout->count() - 1;
    if (widget)
        m_layout->insertWidget(at, widget);
    else
        m_layout->insertLayout(at, layout);
}

FormRow* Form::addRow(const QString& label, QWidget* field, bool required) {
    // Made inside the form: a row built apart and then moved in would have
    // the style sheet run over its whole field once more.
    auto* row = new FormRow(label, field, required, this);
    insertItem(row, nullptr, Place::BeforeSubmit);
    m_rows.append(row);
    chainFocus(field);
    return row;
}

QPair<FormRow*, FormRow*> Form::addRowPair(const QString& leftLabel, QWidget* leftField, bool leftRequired,
                                           const QString& rightLabel, QWidget* rightField,
                                           bool rightRequired) {
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    auto* left = new FormRow(leftLabel, leftField, leftRequired, this);
    auto* right = new FormRow(rightLabel, rightField, rightRequired, this);
    // Top-aligned, so that an error under one field does not shift the other.
    line->addWidget(left, 1, Qt::AlignTop);
    line->addWidget(right, 1, Qt::AlignTop);
    insertItem(nullptr, line, Place::BeforeSubmit);
    m_rows << left << right;
    chainFocus(leftField);
    chainFocus(rightField);
    return {left, right};
}

void Form::addWidget(QWidget* widget) {
    insertItem(widget, nullptr, Place::BeforeSubmit);
    if (widget->focusPolicy() & Qt::TabFocus)
        chainFocus(widget);
}

void Form::addUnderSubmit(QWidget* widget) {
    insertItem(widget, nullptr, Place::Last);
}

void Form::setSubmitButton(QPushButton* button) {
    if (m_submit) {
        disconnect(m_submit, nullptr, this, nullptr);
        disconnect(this, &Form::submitted, m_submit, nullptr);
    }
    m_submit = button;
    if (!button)
        return;
    if (!button->parentWidget()) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 4, 0, 0);
        line->addWidget(button);
        line->addStretch(1);
        insertItem(nullptr, line, Place::Last);
        m_submitLine = line;
    }
    if (m_lastFocus)
        QWidget::setTabOrder(m_lastFocus, button);
    button->setEnabled(!m_busy);
    if (auto* save = qobject_cast<SaveButton*>(button)) {
        // A save button saves what the form accepted, and the form stays
        // busy for as long as it saves.
        disconnect(save, &QPushButton::clicked, save, &SaveButton::trigger);
        connect(this, &Form::submitted, save, &SaveButton::trigger);
        connect(save, &SaveButton::savingChanged, this, &Form::setBusy);
    }
    connect(button, &QPushButton::clicked, this, &Form::submit);
}

void Form::chainFocus(QWidget* field) {
    if (!field)
        return;
    if (m_lastFocus)
        QWidget::setTabOrder(m_lastFocus, field);
    m_lastFocus = field;
    // Fields added after the button still come before it.
    if (m_submit)
        QWidget::setTabOrder(field, m_submit);
}

void Form::setBusy(bool busy) {
    m_busy = busy;
    if (m_submit)
        m_submit->setEnabled(!busy);
}

bool Form::validate() {
    bool ok = true;
    FormRow* firstBad = nullptr;
    for (FormRow* row : std::as_const(m_rows)) {
        if (!row->isVisibleTo(this))
            continue;
        if (!row->validate().isEmpty()) {
            ok = false;
            if (!firstBad)
                firstBad = row;
        }
    }
    if (firstBad && firstBad->field())
        firstBad->field()->setFocus(Qt::OtherFocusReason);
    return ok;
}

void Form::clearErrors() {
    for (FormRow* row : std::as_const(m_rows))
        row->clearError();
}

bool Form::submit() {
    if (m_busy)
        return false;
    if (!validate())
        return false;
    emit submitted();
    return true;
}

void Form::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        // Fields that use Enter themselves (multi-line text, an open list)
        // accept it before it reaches here. A focused button acts on its own.
        QWidget* focus = focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(focus); button && button != m_submit) {
            event->accept();
            button->click();
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->view()->isVisible()) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace brevaro::kit
