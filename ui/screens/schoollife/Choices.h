#pragma once

#include "ui/kit/Style.h"

#include <QList>
#include <QPair>
#include <QString>

namespace brevaro::screens::schoollife {

struct Choice {
    QString code;  // what is stored and sent
    QString label; // what is shown
    kit::Tone tone = kit::Tone::Neutral;
};

// A fixed list of choices behind a drop-down and the list cells that show
// the stored codes: the default chosen at first, and the choice a code
// outside the list is shown as (none: the code itself, as text).
class ChoiceList {
public:
    ChoiceList(QList<Choice> choices, QString defaultCode, QString fallbackCode = {});

    const QList<Choice>& choices() const { return m_choices; }
    const QString& defaultCode() const { return m_default; }
    // The options of a kit::Selector, (label, code), in order.
    QList<QPair<QString, QString>> options() const;
    // How a stored code shows.
    Choice shown(const QString& code) const;

private:
    QList<Choice> m_choices;
    QString m_default;
    QString m_fallback;
};

const ChoiceList& leaveTypes();
const ChoiceList& reportTypes();
const ChoiceList& justificationTypes();
const ChoiceList& collectorRelations();
const ChoiceList& readmissionDecisions();
const ChoiceList& infirmaryDecisions();
const ChoiceList& boardingStatuses();

} // namespace brevaro::screens::schoollife
