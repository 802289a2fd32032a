#pragma once

#include <QToolButton>

namespace brevaro::shell {

// The round button that opens the assistant, with its "IA" badge. It floats
// above its parent's other children at the bottom right corner and follows
// the parent's size.
class AssistantButton : public QToolButton {
    Q_OBJECT
public:
    explicit AssistantButton(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

} // namespace brevaro::shell
