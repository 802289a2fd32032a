#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace brevaro::kit {

// Multi-line text with an optional counter under it: with a minimum length
// set, "{n} / {minimum} min" where n is the length as typed (spaces
// included). Tab leaves the field, as in every other field.
class TextArea : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
public:
    explicit TextArea(const QString& accessibleName = {}, int lines = 4, QWidget* parent = nullptr);

    QString text() const; // as typed, untrimmed
    void setText(const QString& text);
    void clear() { setText({}); }
    void setPlaceholderText(const QString& text);

    // 0 hides the counter.
    void setMinimumLength(int minimum);
    int minimumLength() const { return m_minimum; }
    // The trimmed text holds at least the minimum.
    bool isLongEnough() const;
    QString counterText() const; // "" without a minimum

    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* counter() const { return m_counter; }

signals:
    void textChanged(const QString& text);

private:
    void updateCounter();

    QPlainTextEdit* m_editor;
    QLabel* m_counter;
    int m_minimum = 0;
};

} // namespace brevaro::kit
