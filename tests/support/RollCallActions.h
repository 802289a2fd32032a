#pragma once

#include "ui/kit/RecordsView.h"
#include "ui/screens/school/RollCallScreens.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace brevaro::screens::testing {

// A student's row of the roll-call sheet as assistive technologies see it.
inline QAccessibleInterface* accessibleRow(const school::RollCallSheet& sheet, const QString& studentId) {
    return QAccessible::queryAccessibleInterface(sheet.table())->child(sheet.rowOf(studentId));
}

// The action of a status on a row, found by its name ("Absent — Diop Awa"), or null.
inline QAccessibleInterface* markActionOfRow(QAccessibleInterface* row, const QString& code) {
    QString label;
    for (const school::AttendanceStatus& s : school::attendanceStatuses())
        if (s.code == code)
            label = s.buttonLabel;
    for (int i = 0; row && !label.isEmpty() && i < row->childCount(); ++i)
        if (row->child(i)->text(QAccessible::Name) ==
            label + QStringLiteral(" — ") + row->text(QAccessible::Name))
            return row->child(i);
    return nullptr;
}

// The action of a status on a student's row, or null.
inline QAccessibleInterface* markAction(const school::RollCallSheet& sheet, const QString& studentId,
                                        const QString& code) {
    return markActionOfRow(accessibleRow(sheet, studentId), code);
}

// The action of a status on the first row of the sheet, or null when it has none.
inline QAccessibleInterface* firstMarkAction(const school::RollCallSheet& sheet, const QString& code) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(sheet.table());
    return table && table->childCount() > 0 ? markActionOfRow(table->child(0), code) : nullptr;
}

// Marks a student as a screen reader's user would: the action's press.
inline void pressMark(const school::RollCallSheet& sheet, const QString& studentId, const QString& code) {
    QAccessibleInterface* action = markAction(sheet, studentId, code);
    ASSERT_NE(action, nullptr) << code.toStdString();
    action->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace brevaro::screens::testing
