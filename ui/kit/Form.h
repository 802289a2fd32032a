#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace brevaro::kit {

// The value a form field holds, as text: the USER property of kit fields
// (selector value, ISO date, student id), a line edit's trimmed text, a
// combo box's item data, a check box as "1" or "".
QString fieldValue(const QWidget* field);

// A labelled field: label (with "*" when required), the field, an inline
// error under it and an optional hint.
class FormRow : public QWidget {
    Q_OBJECT
public:
    inline static const QString kRequiredMessage = QStringLiteral("Ce champ est obligatoire.");
    // Returns the error text for a value, or an empty string when it is fine.
    using Validator = std::function<QString(const QString& value)>;

    FormRow(const QString& label, QWidget* field, bool required = false, QWidget* parent = nullptr);

    QWidget* field() const { return m_field; }
    QString labelText() const { return m_labelText; }
    void setRequired(bool required);
    bool isRequired() const { return m_required; }
    void setHint(const QString& hint);
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    QString value() const { return fieldValue(m_field); }
    // Checks required and the validator, shows or clears the inline error,
    // and returns the error (empty when valid).
    QString validate();
    void setError(const QString& error);
    QString error() const;

public slots:
    void clearError() { setError({}); }

private:
    QWidget* m_field;
    QString m_labelText;
    QLabel* m_label;
    QLabel* m_mark;
    QLabel* m_error;
    QLabel* m_hint;
    bool m_required;
    Validator m_validator;
};

// Rows of fields and a submit button. Enter in any single-line field submits;
// submit() refuses while a row is invalid, shows the inline errors and puts
// the focus on the first invalid field.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    FormRow* addRow(const QString& label, QWidget* field, bool required = false);
    void addWidget(QWidget* widget); // anything else above the button, in order (check boxes)
    void addUnderSubmit(QWidget* widget); // a note under the button
    // Two rows side by side on one line.
    QPair<FormRow*, FormRow*> addRowPair(const QString& leftLabel, QWidget* leftField, bool leftRequired,
                                         const QString& rightLabel, QWidget* rightField, bool rightRequired);
    QList<FormRow*> rows() const { return m_rows; }

    // Pressing it submits. It goes under the rows unless already placed.
    void setSubmitButton(QPushButton* button);
    QPushButton* submitButton() const { return m_submit; }

    // While busy, submit() does nothing and the button is disabled.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    bool validate(); // all rows; true when every one is valid
    void clearErrors();

public slots:
    bool submit();

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Place { BeforeSubmit, Last };
    void insertItem(QWidget* widget, QLayout* layout, Place place);
    void chainFocus(QWidget* field);

    QVBoxLayout* m_layout;
    QList<FormRow*> m_rows;
    QPushButton* m_submit = nullptr;
    QWidget* m_lastFocus = nullptr;
    QLayout* m_submitLine = nullptr; // the line the form made for its button
    bool m_busy = false;
};

} // namespace brevaro::kit
