/*
 * Builds the chat panel and runs its exchange with the server, one question at a time. send()
 * shows the question, locks sending and starts ask(), a coroutine that posts it and later appends
 * a reply or an error bubble. m_ticket ties the two ends together: clear() raises it, so an answer
 * that returns with an older number is dropped. m_list holds a stretch first and the typing row
 * last, with the bubbles between them, and append() and clear() both count on that order.
 */
#include "ui/shell/AssistantPanel.h"

#include "ui/kit/Colors.h"
#include "ui/kit/Icon.h"
#include "ui/kit/Style.h"
#include "ui/runtime/Clock.h"
#include "ui/runtime/JsonText.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/SessionEnd.h"
#include "ui/sync/ApiClient.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace brevaro::shell {

namespace {

using runtime::idTextOrEmpty;

// Stands in for the reply when the request succeeded but neither text field of the answer holds
// anything.
const QString noAnswer = QStringLiteral("Je n'ai pas pu générer de réponse.");
// Used when a failure carries no message of its own, as when the context has no ApiClient.
const QString unreachable = QStringLiteral("Impossible de joindre le serveur.");
// A paper plane, 24 x 24, outline.
const QString kSendPath = QStringLiteral("M22 2 11 13M22 2l-7 20-4-9-9-4z");

// Three dots that bounce one after the other while an answer is awaited.
class TypingDots final : public QWidget {
public:
    // The phase runs from 0 to 1 in 900 ms and starts over without end; each new value asks for a
    // repaint.
    TypingDots() {
        setFixedSize(64, 28);
        setAccessibleName(QStringLiteral("L'assistant rédige sa réponse"));
        m_phase.setStartValue(0.0);
        m_phase.setEndValue(1.0);
        m_phase.setDuration(900);
        m_phase.setLoopCount(-1);
        connect(&m_phase, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    // The animation runs only while the dots show, so a hidden row causes no repaints.
    void showEvent(QShowEvent*) override { m_phase.start(); }
    void hideEvent(QHideEvent*) override { m_phase.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(kit::color::tertiary));
        const double phase = m_phase.currentValue().toDouble();
        for (int i = 0; i < 3; ++i) {
            // Each dot runs 0.18 of a cycle behind the one before it. Subtracting the floor wraps
            // a negative value back into 0..1: at phase 0.1 the second dot gets -0.08, which
            // becomes 0.92.
            double t = phase - i * 0.18;
            t -= std::floor(t);
            // A dot rises and falls during the first half of its cycle and rests during the
            // second. At t = 0.25 the sine is 1, so the dot is 6 pixels up and its centre goes
            // from y 18 to y 12.
            const double lift = t < 0.5 ? std::sin(t * 2 * M_PI) * 6 : 0;
            painter.drawEllipse(QPointF(14 + i * 16, 18 - std::max(0.0, lift)), 4, 4);
        }
    }

private:
    QVariantAnimation m_phase;
};

} // namespace

// The child widgets are created without a parent and get one when their layouts are attached
// below. clear() comes last because it needs the finished list, field and button, and it puts the
// greeting in.
AssistantPanel::AssistantPanel(AppContext& context, QWidget* window)
    : QFrame(window)
    , m_context(context)
    , m_window(window)
    , m_scroll(new QScrollArea)
    , m_typing(new TypingDots)
    , m_field(new QLineEdit)
    , m_send(new QToolButton)
    , m_slide(new QPropertyAnimation(this, "pos", this)) {
    setObjectName(QStringLiteral("assistantPanel"));
    setAccessibleName(QStringLiteral("Oska Copilot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("assistantHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 8, 12);
    auto* title = new QLabel(QStringLiteral("✨ Oska Copilot"));
    title->setObjectName(QStringLiteral("assistantTitle"));
    headerRow->addWidget(title, 1);
    auto* closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("assistantClose"));
    closeButton->setIcon(kit::iconFromPath(QStringLiteral("M6 6l12 12M18 6 6 18"), QColor(kit::color::card)));
    closeButton->setAccessibleName(QStringLiteral("Fermer l'assistant"));
    closeButton->setToolTip(closeButton->accessibleName());
    headerRow->addWidget(closeButton);
    layout->addWidget(header);

    auto* listArea = new QWidget;
    listArea->setObjectName(QStringLiteral("assistantMessages"));
    m_list = new QVBoxLayout(listArea);
    m_list->setContentsMargins(16, 16, 16, 16);
    m_list->setSpacing(12);
    // Item 0 of the list for good: it takes the spare height, so the bubbles are pushed down
    // towards the field.
    m_list->addStretch(1);
    auto* typingRow = new QHBoxLayout;
    typingRow->addWidget(m_typing);
    typingRow->addStretch(1);
    // Added once and then only shown or hidden, so the list has exactly two items when there is no
    // bubble.
    m_list->addLayout(typingRow);
    m_typing->hide();
    m_scroll->setWidget(listArea);
    // Lets the list fill the viewport when it is shorter than it; otherwise the stretch would have
    // no spare height to take.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAccessibleName(QStringLiteral("Conversation avec l'assistant"));
    layout->addWidget(m_scroll, 1);
    // Whenever something is added the list grows: follow its end.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { m_scroll->verticalScrollBar()->setValue(max); });

    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("assistantFooter"));
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 12, 16, 12);
    auto* inputRow = new QHBoxLayout;
    m_field->setPlaceholderText(QStringLiteral("Posez une question à l'assistant..."));
    m_field->setAccessibleName(QStringLiteral("Question pour l'assistant"));
    inputRow->addWidget(m_field, 1);
    m_send->setObjectName(QStringLiteral("assistantSend"));
    m_send->setIcon(kit::iconFromPath(kSendPath, QColor(kit::color::card)));
    m_send->setAccessibleName(QStringLiteral("Envoyer la question"));
    m_send->setToolTip(m_send->accessibleName());
    inputRow->addWidget(m_send);
    footerColumn->addLayout(inputRow);
    QLabel* warning = kit::plainLabel(QStringLiteral("Oska Copilot peut commettre des erreurs. Vérifiez les citations."));
    warning->setProperty("kitRole", "tertiary");
    warning->setWordWrap(true);
    footerColumn->addWidget(warning);
    layout->addWidget(footer);

    connect(closeButton, &QToolButton::clicked, this, &AssistantPanel::dismiss);
    connect(m_send, &QToolButton::clicked, this, &AssistantPanel::send);
    // Return reaches send() even while the button is disabled, which is why send() checks the
    // blank and awaiting cases itself.
    connect(m_field, &QLineEdit::returnPressed, this, &AssistantPanel::send);
    connect(m_field, &QLineEdit::textChanged, this, &AssistantPanel::updateSend);
    m_slide->setDuration(220);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);

    // The panel is placed by hand and not by a layout of the window, so it has to watch the
    // window's resizes to stay docked.
    if (window)
        window->installEventFilter(this);
    clearAtSessionEnd(m_context, this, &AssistantPanel::clear);
    hide();
    clear();
}

AssistantPanel::~AssistantPanel() = default;

// place() first gives the docked position, which becomes the end of the slide; the panel then
// starts just outside the right edge. In a window 1200 wide it moves from x 1200 to x 800. A panel
// already on screen is only docked, raised and focused.
void AssistantPanel::open() {
    place();
    const QPoint shown = pos();
    if (!isVisible() && m_window) {
        move(m_window->width(), 0);
        show();
        m_slide->setStartValue(pos());
        m_slide->setEndValue(shown);
        m_slide->start();
    }
    raise();
    m_field->setFocus(Qt::PopupFocusReason);
}

void AssistantPanel::dismiss() {
    // A slide still running would go on moving the hidden panel.
    m_slide->stop();
    hide();
}

void AssistantPanel::clear() {
    // Raised before anything else is reset, so that an ask() still waiting finds a different
    // number and leaves the new conversation alone.
    ++m_ticket;
    m_messages.clear();
    // Every bubble sits between the stretch and the typing row.
    while (m_list->count() > 2) {
        // Taking an item out of the layout deletes neither the item nor its widget, so both are
        // deleted here. Index 1 is the oldest bubble, since the stretch keeps index 0.
        QLayoutItem* item = m_list->takeAt(1);
        delete item->widget();
        delete item;
    }
    m_field->clear();
    setAwaiting(false);
    append({QStringLiteral("welcome"), QStringLiteral("assistant"), greeting, {}});
    dismiss();
}

void AssistantPanel::send() {
    const QString question = m_field->text();
    if (question.trimmed().isEmpty() || m_awaiting)
        return;
    // The question is shown as typed; trimming serves only the blank test above.
    append({QString::number(nowMs()), QStringLiteral("user"), question, {}});
    m_field->clear();
    // Set before ask() starts, because ask() may finish without suspending, as it does with no
    // ApiClient, and it then sets the flag back to false itself.
    setAwaiting(true);
    ask(m_ticket, question);
}

// The question is taken by value because the coroutine outlives the call in send(), and a
// reference could dangle after the first suspension. The panel may be destroyed during the wait,
// so everything after it goes through the guarded pointer and not through this.
QCoro::Task<> AssistantPanel::ask(quint64 ticket, QString question) {
    QPointer<AssistantPanel> self(this);
    sync::ApiClient* api = m_context.api;
    QJsonObject answer;
    // Unset means success. A set but empty text means a failure without a message, which is worded
    // further down.
    std::optional<QString> failure;
    if (!api) {
        failure = QString();
    } else {
        try {
            // The body and the options are named locals, so they stay alive in the coroutine's
            // frame until the await is over.
            const QJsonObject body{{QStringLiteral("message"), question}};
            const sync::RequestOptions options;
            auto request = api->post(QStringLiteral("/assistant/chat"), body, options);
            // An answer that is not a JSON object becomes an empty one and ends as the "no answer"
            // text.
            answer = (co_await std::move(request)).toObject();
        } catch (const sync::RequestFailure& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    // Cleared meanwhile (a sign-out): the answer was for someone else.
    if (!self || ticket != self->m_ticket)
        co_return;
    self->setAwaiting(false);
    // One more than the current time keeps the id apart from the question's even if the clock has
    // not moved: a question sent at 1000 has id 1000 and its reply 1001.
    const QString fallbackId = QString::number(self->nowMs() + 1);
    if (failure) {
        self->append({fallbackId, QStringLiteral("assistant"),
                      QStringLiteral("Erreur : ") + (failure->isEmpty() ? unreachable : *failure), {}});
        co_return;
    }
    Message reply{idTextOrEmpty(answer.value(QStringLiteral("request_id"))), QStringLiteral("assistant"), {}, {}};
    if (reply.id.isEmpty())
        reply.id = fallbackId;
    // The first of the two fields with a text wins, so "message" is read only when "answer" is
    // missing or empty.
    for (const char* key : {"answer", "message"}) {
        const QString text = idTextOrEmpty(answer.value(QLatin1String(key)));
        if (!text.isEmpty()) {
            reply.content = text;
            break;
        }
    }
    if (reply.content.isEmpty())
        reply.content = noAnswer;
    // A missing or malformed list reads as an empty array, and the bubble then shows no sources.
    for (const QJsonValue& value : answer.value(QStringLiteral("citations")).toArray()) {
        const QJsonObject c = value.toObject();
        reply.citations.append({idTextOrEmpty(c.value(QStringLiteral("id"))),
                                idTextOrEmpty(c.value(QStringLiteral("provider"))),
                                idTextOrEmpty(c.value(QStringLiteral("description")))});
    }
    self->append(std::move(reply));
}

void AssistantPanel::append(Message message) {
    // After the stretch, which keeps a short conversation at the bottom; the
    // typing row stays last.
    m_list->insertWidget(m_list->count() - 1, bubble(message));
    m_messages.append(std::move(message));
}

// Returns a full-width row without a parent; the list layout in append() takes it over. The card
// inside is at most 328 wide (400 - 72), and the stretch before or after it sets it right for the
// user and left for the assistant.
QWidget* AssistantPanel::bubble(const Message& message) {
    const bool mine = message.role == QLatin1String("user");
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame;
    card->setObjectName(mine ? QStringLiteral("userBubble") : QStringLiteral("assistantBubble"));
    card->setMaximumWidth(panelWidth - 72);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    // Plain text keeps the answer's line breaks and never reads it as markup.
    QLabel* text = kit::plainLabel(message.content);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAccessibleName((mine ? QStringLiteral("Vous : ") : QStringLiteral("Oska Copilot : ")) +
                            message.content);
    column->addWidget(text);
    if (!message.citations.isEmpty()) {
        QLabel* sources = kit::plainLabel(QStringLiteral("Sources vérifiées :"));
        sources->setProperty("kitRole", "tertiary");
        column->addWidget(sources);
        auto* chips = new QHBoxLayout;
        for (const Citation& citation : message.citations) {
            auto* chip = new QFrame;
            chip->setObjectName(QStringLiteral("citationChip"));
            chip->setToolTip(citation.description);
            chip->setAccessibleName(citation.provider);
            chip->setAccessibleDescription(citation.description);
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 2, 8, 2);
            chipRow->setSpacing(4);
            chipRow->addWidget(new kit::IconView(QStringLiteral("check-circle"), 14));
            chipRow->addWidget(kit::plainLabel(citation.provider));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
    }
    if (mine)
        rowLayout->addStretch(1);
    rowLayout->addWidget(card);
    if (!mine)
        rowLayout->addStretch(1);
    return row;
}

void AssistantPanel::setAwaiting(bool awaiting) {
    m_awaiting = awaiting;
    m_typing->setVisible(awaiting);
    updateSend();
}

void AssistantPanel::updateSend() {
    // Depends on both the flag and the text, so it is called from setAwaiting() and on each edit
    // of the field.
    m_send->setEnabled(!m_awaiting && !m_field->text().trimmed().isEmpty());
}

qint64 AssistantPanel::nowMs() const {
    // The context's clock comes first, so a test can fix the time; the system clock serves when
    // there is none.
    return m_context.clock ? m_context.clock->now().toMSecsSinceEpoch()
                           : QDateTime::currentMSecsSinceEpoch();
}

bool AssistantPanel::eventFilter(QObject* watched, QEvent* event) {
    // A hidden panel is left alone, since open() places it again. The event is passed on, so the
    // window still handles its own resize.
    if (watched == m_window && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

// Docks the panel at full height on the right edge, no wider than the window: 1200 wide gives x
// 800 and width 400, while 320 gives x 0 and width 320. The slide is stopped first, or its next
// step would move the panel off this position.
void AssistantPanel::place() {
    if (!m_window)
        return;
    const int width = std::min(panelWidth, m_window->width());
    m_slide->stop();
    setGeometry(m_window->width() - width, 0, width, m_window->height());
}

} // namespace brevaro::shell
