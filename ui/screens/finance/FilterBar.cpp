/*
 * Builds one checkable button per name and keeps a single one checked, with both the constructor
 * and the clicks going through setChosen().
 */
#include "ui/screens/finance/FilterBar.h"

#include "ui/kit/Button.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace brevaro::screens::finance {

FilterBar::FilterBar(const QStringList& names, QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < names.size(); ++i) {
        QPushButton* button = kit::makeButton(names[i]);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Clicking the button already checked would uncheck it, so the check is put back
            // before the signal goes out. Calling setChosen() directly emits nothing.
            setChosen(i);
            emit chosen(i);
        });
        m_row->addWidget(button);
        m_buttons.append(button);
    }
    m_row->addStretch(1);
    setChosen(0);
}

void FilterBar::setChosen(int index) {
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(i == index);
}

} // namespace brevaro::screens::finance
