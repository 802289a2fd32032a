#include "ui/kit/TextArea.h"

#include "ui/kit/Style.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace brevaro::kit {

TextArea::TextArea(const QString& accessibleName, int lines, QWidget* parent)
    : QWidget(parent)
    // Made inside the area: its scroll bars are polished as soon as they
    // exist, and a move into a new parent would polish them again.
    , m_editor(new QPlainTextEdit(this))
    , m_counter(plainLabel({}, this)) {
    m_editor->setAccessibleName(accessibleName);
    m_editor->setTabChangesFocus(true);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(m_editor->font());
    // Lines of text plus the sheet's padding and border and the document margin.
    m_editor->setFixedHeight(metrics.lineSpacing() * std::max(1, lines) + 2 * 7 + 2 + 8);
    m_counter->setProperty("kitRole", QStringLiteral("fieldHint"));
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_editor);
    layout->addWidget(m_counter);
    setFocusProxy(m_editor);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        updateCounter();
        emit textChanged(text());
    });
}

QString TextArea::text() const {
    return m_editor->toPlainText();
}

void TextArea::setText(const QString& text) {
    if (text != this->text())
        m_editor->setPlainText(text);
}

void TextArea::setPlaceholderText(const QString& text) {
    m_editor->setPlaceholderText(text);
}

void TextArea::setMinimumLength(int minimum) {
    m_minimum = std::max(0, minimum);
    updateCounter();
}

bool TextArea::isLongEnough() const {
    return text().trimmed().size() >= m_minimum;
}

QString TextArea::counterText() const {
    if (m_minimum <= 0)
        return {};
    return QStringLiteral("%1 / %2 min").arg(text().size()).arg(m_minimum);
}

void TextArea::updateCounter() {
    m_counter->setText(counterText());
    m_counter->setVisible(m_minimum > 0);
    setStyleProperty(m_counter, "reached", m_minimum > 0 && isLongEnough());
}

} // namespace brevaro::kit
