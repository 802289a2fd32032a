#pragma once

#include "ui/runtime/Printer.h"

#include <QPointer>
#include <QWidget>

class QPrinter;

namespace brevaro::runtime {

// A screen marks the panel that is its printout (a receipt, a statement …)
// and, inside what prints, the widgets that must not reach the paper
// (title, buttons, selectors, lists). Marks are dynamic properties, so any
// widget can carry them.
void markPrintable(QWidget* panel, bool printable = true);
void markNotPrinted(QWidget* widget, bool notPrinted = true);
bool isPrintable(const QWidget* widget);
bool isNotPrinted(const QWidget* widget);

// The first visible widget marked printable in view (view itself included),
// or view when none is marked.
QWidget* printTarget(QWidget* view);

// Draws what print(view) prints onto printer's pages: the printable panel, or
// the whole view with its not-printed widgets hidden meanwhile, scaled to the
// page width (never enlarged past its size on screen) and continued on further
// pages when taller than one. Text stays text. The printer's resolution is set
// to the screen's. false when there is nothing to draw or the printer cannot
// be painted on.
bool renderForPrint(QWidget* view, QPrinter& printer);

// The real printer: the system print dialog, then renderForPrint.
class SystemPrinter final : public Printer {
public:
    explicit SystemPrinter(QWidget* dialogParent = nullptr)
        : m_parent(dialogParent) {}
    void setDialogParent(QWidget* parent) { m_parent = parent; }

    bool print(QWidget* view) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace brevaro::runtime
