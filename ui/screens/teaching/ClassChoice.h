#pragma once

#include "ui/kit/Fields.h"

#include <QList>
#include <QPair>
#include <QSignalBlocker>

namespace brevaro::screens::teaching {

// Offers the classes by name, keeping the class chosen when it is still
// offered, else the first; quietly, so the screen reads the chosen class itself.
template <typename Class> void offerClasses(kit::ClassPicker& picker, const QList<Class>& classes) {
    QList<QPair<QString, QString>> options;
    for (const Class& c : classes)
        options.append({c.name, c.id});
    const QSignalBlocker quiet(&picker);
    picker.setOptions(options);
    if (picker.value().isEmpty())
        picker.selectFirstClass();
}

} // namespace brevaro::screens::teaching
