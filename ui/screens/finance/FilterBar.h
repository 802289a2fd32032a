#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace brevaro::screens::finance {

// A row of filter buttons of which one is chosen (checked). A click chooses
// its button and tells the screen; the screen may set the chosen one itself.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(const QStringList& names, QWidget* parent = nullptr);

    QPushButton* button(int index) const { return m_buttons.at(index); }
    void setChosen(int index);
    // Room after the buttons, for what the bar shows on its right.
    QHBoxLayout* row() const { return m_row; }

signals:
    void chosen(int index);

private:
    QList<QPushButton*> m_buttons;
    QHBoxLayout* m_row;
};

} // namespace brevaro::screens::finance
