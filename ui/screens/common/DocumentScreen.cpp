#include "ui/screens/common/DocumentScreen.h"

#include "ui/kit/Button.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/shell/AppContext.h"
#include "ui/runtime/Printer.h"
#include "ui/runtime/Printing.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevaro::screens::common {

DocumentScreen::DocumentScreen(shell::AppContext& context, Page page, Document document, QWidget* parent)
    : Screen(context, std::move(page), parent) {
    m_print = kit::makeButton(document.printText, kit::ButtonKind::Primary);
    m_print->hide();
    connect(m_print, &QPushButton::clicked, this, &DocumentScreen::print);
    header()->addAction(m_print);
    runtime::markNotPrinted(header());

    m_area = new QWidget;
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = kit::plainLabel(document.placeholderText);
    m_placeholder->setProperty("kitRole", QStringLiteral("tertiary"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    runtime::markNotPrinted(m_placeholder);
    m_areaLayout->addWidget(m_placeholder);
    m_areaLayout->addStretch(1);
}

QString DocumentScreen::placeholderText() const {
    return m_placeholder->isHidden() ? QString() : m_placeholder->text();
}

void DocumentScreen::refreshDocument() {
    delete m_panel.data();
    const bool shown = hasDocument();
    m_print->setVisible(shown);
    m_placeholder->setVisible(!shown);
    if (!shown)
        return;
    m_print->setAccessibleName(printName());
    auto* panel = new kit::PrintablePanel;
    fillDocument(*panel);
    m_areaLayout->insertWidget(0, panel);
    // A layout shows a new child only on the next turn of the event loop; a
    // print before that would find no visible panel and print the whole view.
    panel->show();
    m_panel = panel;
}

void DocumentScreen::print() {
    if (!m_panel || !context().printer)
        return;
    QList<QPointer<kit::RecordsView>> grown;
    for (kit::RecordsView* table : m_panel->findChildren<kit::RecordsView*>()) {
        if (!table->fitsToRows()) {
            table->setFitToRows(true);
            grown.append(table);
        }
    }
    settleLayouts();
    context().printer->print(this);
    for (const auto& table : std::as_const(grown))
        if (table)
            table->setFitToRows(false);
    settleLayouts();
}

void DocumentScreen::settleLayouts() {
    // A taller table asks its parents for room one layout at a time, each on
    // a posted event: deliver them until the page has grown.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace brevaro::screens::common
