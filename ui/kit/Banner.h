#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;
class QToolButton;

namespace brevaro::runtime {
class Timers;
}

namespace brevaro::kit {

class IconView;

// A message band across a screen. Hidden while empty. A success message (or
// one shown briefly) clears itself after autoClearDelay(); the others stay
// until replaced or dismissed with the close button.
class Banner : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Error, Warning, Info, Success };
    static constexpr int kDefaultAutoClearMs = 4000;

    explicit Banner(QWidget* parent = nullptr);

    void showMessage(Kind kind, const QString& text);
    void showError(const QString& text) { showMessage(Kind::Error, text); }
    void showWarning(const QString& text) { showMessage(Kind::Warning, text); }
    void showInfo(const QString& text) { showMessage(Kind::Info, text); }
    void showSuccess(const QString& text) { showMessage(Kind::Success, text); }
    // A message of any kind that clears itself after autoClearDelay(), as a
    // success does.
    void showBriefly(Kind kind, const QString& text);
    void clear();

    QString text() const;
    Kind kind() const { return m_kind; }
    bool isEmpty() const { return text().isEmpty(); }

    void setAutoClearDelay(int milliseconds) { m_delay = milliseconds; }
    int autoClearDelay() const { return m_delay; }
    // Counts the delay on these timers instead of a QTimer of its own, so a
    // screen's messages clear on its context's clock. Null goes back to the QTimer.
    void setTimers(runtime::Timers* timers) { m_timers = timers; }

signals:
    void cleared();

private:
    void display(Kind kind, const QString& text, bool clears);

    IconView* m_icon;
    QLabel* m_text;
    QToolButton* m_close;
    QTimer m_timer;
    runtime::Timers* m_timers = nullptr;
    int m_generation = 0; // the message a pending clear on m_timers belongs to
    Kind m_kind = Kind::Info;
    int m_delay = kDefaultAutoClearMs;
};

} // namespace brevaro::kit
