#pragma once

#include "ui/kit/Delegates.h"
#include "ui/kit/RecordsView.h"

#include <QAccessible>
#include <QList>

namespace brevaro::screens::testing {

// A button of a records view's row, as it is drawn and as assistive
// technologies name and press it.
struct RowButton {
    QString label;
    QString name;
    QAccessibleInterface* node = nullptr;

    void press() const { node->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }
};

// The row buttons of a view, row by row.
inline QList<RowButton> rowButtons(const kit::RecordsView* view) {
    QList<RowButton> out;
    for (int row = 0; view && row < view->rowCount(); ++row) {
        for (int item = 0; item < view->accessibleRowItemCount(row); ++item) {
            const auto [column, action] = view->rowItem(row, item);
            if (action < 0)
                continue;
            QAccessibleInterface* node = view->accessibleRowItem(row, item);
            out.append({view->actionDelegate(column)->actionLabel(view->model()->index(row, column), action),
                        node->text(QAccessible::Name), node});
        }
    }
    return out;
}

} // namespace brevaro::screens::testing
