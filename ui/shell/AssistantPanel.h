#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace brevaro::shell {

struct AppContext;

// The chat with the assistant, slid in at the right edge of the window over
// whatever shows there. The conversation lives in memory only: it stays
// across closing and opening, and clear() starts it again for the next person.
class AssistantPanel final : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;
    static inline const QString greeting = QStringLiteral(
        "Bonjour ! Je suis votre Copilote Oska. Je peux analyser les dossiers, vérifier la comptabilité ou "
        "vous guider.");

    struct Citation {
        QString id;
        QString provider;
        QString description;
    };
    struct Message {
        QString id;
        QString role; // "user" or "assistant"
        QString content;
        QList<Citation> citations;
    };

    AssistantPanel(AppContext& context, QWidget* window);
    ~AssistantPanel() override;

    void open();
    void dismiss();
    bool isOpen() const { return isVisible(); }
    // Back to the greeting alone; an answer still awaited is dropped.
    void clear();

    // Sends what the field holds, unless it is blank or an answer is awaited.
    void send();

    const QList<Message>& messages() const { return m_messages; }
    bool isAwaiting() const { return m_awaiting; }
    QLineEdit* field() const { return m_field; }
    QToolButton* sendButton() const { return m_send; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> ask(quint64 ticket, QString question);
    void append(Message message);
    QWidget* bubble(const Message& message);
    void setAwaiting(bool awaiting);
    void updateSend();
    void place();
    qint64 nowMs() const;

    AppContext& m_context;
    QPointer<QWidget> m_window;
    QList<Message> m_messages;
    bool m_awaiting = false;
    quint64 m_ticket = 0; // the conversation an awaited answer belongs to

    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    QWidget* m_typing;
    QLineEdit* m_field;
    QToolButton* m_send;
    QPropertyAnimation* m_slide;
};

} // namespace brevaro::shell
