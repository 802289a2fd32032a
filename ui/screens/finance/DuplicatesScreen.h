#pragma once

#include "ui/kit/PrintablePanel.h"

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace brevaro::shell {
struct AppContext;
}
namespace brevaro::kit {
class PageHeader;
} // namespace brevaro::kit

namespace brevaro::screens::finance {

// One receipt of the duplicate list: number and amount, the student, the
// date and method. Clicking (or Space/Enter) selects it.
class ReceiptEntry : public QFrame {
    Q_OBJECT
public:
    ReceiptEntry(const QJsonObject& receipt, QWidget* parent = nullptr);
    const QJsonObject& receipt() const { return m_receipt; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Whether a search text keeps this entry: the receipt number as decimal
    // text or the student's name contains it, whatever the case.
    bool matches(const QString& search) const;

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QJsonObject m_receipt;
    QString m_numberText;
    QString m_name;
    bool m_selected = false;
};

// "/duplicatas": the 50 latest receipts of this machine with a search, the
// duplicate of the selected one and its printing.
class DuplicatesScreen : public QWidget {
    Q_OBJECT
public:
    inline static const QString kNoMatch = QStringLiteral("Aucun reçu trouvé.");
    inline static const QString kNoSelection =
        QStringLiteral("Sélectionnez un reçu pour afficher le duplicata.");

    explicit DuplicatesScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::PageHeader* header() const { return m_header; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* printButton() const { return m_print; }
    const QList<ReceiptEntry*>& entries() const { return m_entries; }
    QList<ReceiptEntry*> visibleEntries() const;
    bool isNoMatchShown() const;
    ReceiptEntry* selectedEntry() const { return m_selected; }
    // The duplicate of the selected receipt; null while none is selected.
    kit::PrintablePanel* duplicate() const { return m_duplicate; }
    QString placeholderText() const;

    void select(ReceiptEntry* entry);
    void print();

private:
    void load();
    void applySearch();
    void showDuplicate();

    shell::AppContext& m_context;
    kit::PageHeader* m_header = nullptr;
    QPushButton* m_print = nullptr;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_noMatch = nullptr;
    QVBoxLayout* m_right = nullptr;
    QLabel* m_placeholder = nullptr;
    QList<ReceiptEntry*> m_entries;
    QPointer<ReceiptEntry> m_selected;
    QPointer<kit::PrintablePanel> m_duplicate;
};

} // namespace brevaro::screens::finance
