#pragma once

#include "ui/kit/PrintablePanel.h"
#include "ui/screens/common/Screen.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevaro::screens::common {

// The printable-document family: a document panel the screen fills in
// fillDocument(), a print action in the header shown only while there is a
// document, and printing that sends the panel alone to paper (the header,
// lists and selectors are never printed).
class DocumentScreen : public Screen {
    Q_OBJECT
public:
    struct Document {
        QString printText;       // the header's print action
        QString placeholderText; // while there is no document
    };

    DocumentScreen(shell::AppContext& context, Page page, Document document, QWidget* parent = nullptr);

    QPushButton* printButton() const { return m_print; }
    // The panel that prints; null while there is no document.
    kit::PrintablePanel* document() const { return m_panel; }
    // The placeholder text while it shows, else empty.
    QString placeholderText() const;
    // Where the document shows; the screen places it in its body.
    QWidget* documentArea() const { return m_area; }

    // Sends the document to the printer; nothing without one. A table of the
    // document that scrolls on screen grows to all its rows meanwhile, so
    // that the paper gets every row over as many pages as needed.
    void print();

protected:
    // Whether there is something to show now (a receipt selected …).
    virtual bool hasDocument() const = 0;
    virtual void fillDocument(kit::PrintablePanel& panel) = 0;
    // The print action's name for assistive technologies: what it prints, for
    // whom ("Imprimer le duplicata du reçu 10 — DIOP Awa").
    virtual QString printName() const = 0;
    // Builds the panel again from fillDocument(), or shows the placeholder.
    void refreshDocument();

private:
    static void settleLayouts();

    QWidget* m_area = nullptr;
    QVBoxLayout* m_areaLayout = nullptr;
    QLabel* m_placeholder = nullptr;
    QPushButton* m_print = nullptr;
    QPointer<kit::PrintablePanel> m_panel;
};

} // namespace brevaro::screens::common
