#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace brevaro::kit {

// The part of a view meant for paper (a receipt, a statement). Printing a
// view that holds one prints only this panel. The receipt look is a dashed
// frame in monospace type.
class PrintablePanel : public QFrame {
    Q_OBJECT
public:
    explicit PrintablePanel(QWidget* parent = nullptr);

    void setReceiptStyle(bool receipt);
    bool isReceiptStyle() const;
    QVBoxLayout* body() const { return m_body; }

    // Building blocks of a receipt, added in order.
    QLabel* addTitle(const QString& text);                              // centred, spaced capitals
    QLabel* addCentered(const QString& text, const QString& role = {}); // role: tertiary, eyebrow ...
    QLabel* addBadge(const QString& text);                              // centred boxed line
    QLabel* addLine(const QString& label, const QString& value);        // label left, value right
    QLabel* addTotal(const QString& label, const QString& value);       // heavy line
    void addRule();                                                     // dashed separator

private:
    QVBoxLayout* m_body;
};

} // namespace brevaro::kit
