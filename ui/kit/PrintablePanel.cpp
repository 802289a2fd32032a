/*
 * Builds a printable column, such as a receipt, from top to bottom. The add methods append to the
 * one vertical layout behind body(), so the order of calls is the order on paper. Those that make
 * a label return it, so a caller can change its text later, while the panel owns it. Looks are
 * mostly named through the kitRole property instead of being set as fonts or colours.
 */
#include "ui/kit/PrintablePanel.h"

#include "ui/kit/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brevaro::kit {

PrintablePanel::PrintablePanel(QWidget* parent)
    : QFrame(parent)
    , m_body(new QVBoxLayout(this)) {
    // The printer looks for this mark to print the panel alone.
    setProperty("brevaroPrintable", true);
    m_body->setContentsMargins(28, 24, 28, 24);
    m_body->setSpacing(8);
}

void PrintablePanel::setReceiptStyle(bool receipt) {
    setStyleProperty(this, "receipt", receipt);
}

bool PrintablePanel::isReceiptStyle() const {
    // The look has no member of its own. While the property is unset, property() gives an invalid
    // QVariant, which reads as false.
    return property("receipt").toBool();
}

QLabel* PrintablePanel::addTitle(const QString& text) {
    auto* label = plainLabel(text);
    label->setProperty("kitRole", QStringLiteral("receiptTitle"));
    label->setAlignment(Qt::AlignCenter);
    m_body->addWidget(label);
    return label;
}

QLabel* PrintablePanel::addCentered(const QString& text, const QString& role) {
    auto* label = plainLabel(text);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    m_body->addWidget(label);
    return label;
}

QLabel* PrintablePanel::addBadge(const QString& text) {
    auto* label = plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("receiptBadge"));
    auto* line = new QHBoxLayout;
    // Equal stretches on both sides keep the badge at its own width in the middle; added straight
    // to the column, it would be widened to fill it.
    line->addStretch(1);
    line->addWidget(label);
    line->addStretch(1);
    m_body->addLayout(line);
    return label;
}

QLabel* PrintablePanel::addLine(const QString& label, const QString& value) {
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    auto* left = plainLabel(label);
    auto* right = plainLabel(value);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(left);
    line->addStretch(1);
    line->addWidget(right);
    m_body->addLayout(line);
    return right;
}

QLabel* PrintablePanel::addTotal(const QString& label, const QString& value) {
    QLabel* right = addLine(label, value);
    right->setProperty("kitRole", QStringLiteral("receiptTotal"));
    // addLine has just appended its row, so the last item of the column is that row and the row's
    // item 0 is the left label. Appending anything in between, or changing the order inside
    // addLine, would give the heavy role to the wrong item or to none.
    if (auto* line = qobject_cast<QHBoxLayout*>(m_body->itemAt(m_body->count() - 1)->layout())) {
        if (auto* left = qobject_cast<QLabel*>(line->itemAt(0)->widget()))
            left->setProperty("kitRole", QStringLiteral("receiptTotal"));
    }
    return right;
}

void PrintablePanel::addRule() {
    auto* rule = new QFrame;
    rule->setProperty("kitRole", QStringLiteral("dashedRule"));
    rule->setFrameShape(QFrame::NoFrame);
    m_body->addSpacing(4);
    m_body->addWidget(rule);
    m_body->addSpacing(4);
}

} // namespace brevaro::kit
