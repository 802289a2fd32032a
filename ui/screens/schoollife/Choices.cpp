/*
 * Holds the fixed vocabularies of the school-life forms and the lookup from a stored code to its
 * label and tone. Each function builds its list on the first call in a local static and returns
 * the same object afterwards, so references to it stay valid while the program runs. Forms take
 * options() and defaultCode(), while list cells go through shown(). Codes are what is stored: a
 * label can be reworded freely, but a changed code no longer matches records already written.
 */
#include "ui/screens/schoollife/Choices.h"

namespace brevaro::screens::schoollife {

using kit::Tone;

// Nothing checks that the default is one of the codes, so the caller must see to it; the lists
// below all respect this.
ChoiceList::ChoiceList(QList<Choice> choices, QString defaultCode, QString fallbackCode)
    : m_choices(std::move(choices))
    , m_default(std::move(defaultCode))
    , m_fallback(std::move(fallbackCode)) {}

// Swaps the order of the fields: a Choice starts with its code, a selector option with its label.
QList<QPair<QString, QString>> ChoiceList::options() const {
    QList<QPair<QString, QString>> out;
    for (const Choice& c : m_choices)
        out.append({c.label, c.code});
    return out;
}

// Looks for the code, then for the fallback. boardingStatuses().shown("xyz") finds nothing, looks
// up "present" and returns "Présent au dortoir" in green. The result then carries the code
// "present" and not "xyz", so it is meant for display and should not be written back.
Choice ChoiceList::shown(const QString& code) const {
    for (const Choice& c : m_choices) {
        if (c.code == code)
            return c;
    }
    // The second test ends the recursion when the fallback itself is not in the list; without it
    // the function would call itself endlessly.
    if (!m_fallback.isEmpty() && m_fallback != code)
        return shown(m_fallback);
    // Reached when no fallback helps: leaveTypes().shown("stage") gives the text "stage" in the
    // neutral tone.
    return {code, code, Tone::Neutral};
}

const ChoiceList& leaveTypes() {
    static const ChoiceList list({{QStringLiteral("permission"), QStringLiteral("Permission")},
                                  {QStringLiteral("conge_maladie"), QStringLiteral("Congé Maladie")},
                                  {QStringLiteral("absence_autorisee"), QStringLiteral("Absence Autorisée")},
                                  {QStringLiteral("formation"), QStringLiteral("Formation")},
                                  {QStringLiteral("mission"), QStringLiteral("Mission")}},
                                 QStringLiteral("permission"));
    return list;
}

// The default is the last entry, so it cannot be taken from the order of the list.
const ChoiceList& reportTypes() {
    static const ChoiceList list({{QStringLiteral("relance_bloquee"), QStringLiteral("Relance bloquée")},
                                  {QStringLiteral("absence_sensible"), QStringLiteral("Absence sensible")},
                                  {QStringLiteral("litige"), QStringLiteral("Litige / Conflit")},
                                  {QStringLiteral("autre"), QStringLiteral("Autre")}},
                                 QStringLiteral("autre"));
    return list;
}

// The code "autre" also exists in reportTypes() under another label, so a code has to be looked up
// in the list it was chosen from.
const ChoiceList& justificationTypes() {
    static const ChoiceList list(
        {{QStringLiteral("certificat_medical"), QStringLiteral("Certificat médical / Maladie")},
         {QStringLiteral("mot_parent"), QStringLiteral("Mot écrit des parents")},
         {QStringLiteral("deces_famille"), QStringLiteral("Événement familial grave")},
         {QStringLiteral("convocation_officielle"), QStringLiteral("Convocation officielle")},
         {QStringLiteral("autre"), QStringLiteral("Autre motif valable")}},
        QStringLiteral("certificat_medical"));
    return list;
}

// The codes are themselves French text, and one differs from its label: "Oncle/Tante" is stored,
// "Oncle / Tante" is shown. Correcting the spelling of a code would change the stored value.
const ChoiceList& collectorRelations() {
    static const ChoiceList list(
        {{QStringLiteral("Parent (Père/Mère)"), QStringLiteral("Parent (Père/Mère)")},
         {QStringLiteral("Tuteur légal"), QStringLiteral("Tuteur légal")},
         {QStringLiteral("Chauffeur mandaté"), QStringLiteral("Chauffeur mandaté")},
         {QStringLiteral("Oncle/Tante"), QStringLiteral("Oncle / Tante")},
         {QStringLiteral("Autre adulte autorisé"), QStringLiteral("Autre adulte autorisé")}},
        QStringLiteral("Parent (Père/Mère)"));
    return list;
}

const ChoiceList& readmissionDecisions() {
    static const ChoiceList list = [] {
        QList<Choice> choices;
        // Each sentence serves as both code and label, so rewording one also changes what is
        // stored.
        for (const char* text :
             {"Admis en classe sans restriction", "Admis sous réserve de mot écrit des parents",
              "Admis avec convocation parent ultérieure", "Admis pour devoir sur table"})
            choices.append({QString::fromUtf8(text), QString::fromUtf8(text)});
        // The list is copied on purpose of order: arguments are evaluated in no fixed order, so
        // moving it could empty it before first() reads the default.
        return ChoiceList(choices, choices.first().code);
    }();
    return list;
}

// Uses the tones and names a fallback, so an unknown code shows as "Retour en classe" in green.
const ChoiceList& infirmaryDecisions() {
    static const ChoiceList list(
        {{QStringLiteral("retour_classe"), QStringLiteral("Retour en classe"), Tone::Green},
         {QStringLiteral("repos_infirmerie"), QStringLiteral("Mise en repos à l'infirmerie"), Tone::Amber},
         {QStringLiteral("retour_domicile"), QStringLiteral("Retour au domicile (Parents alertés)"),
          Tone::Green},
         {QStringLiteral("evacuation_urgence"), QStringLiteral("Évacuation médicale / Hôpital"), Tone::Red}},
        QStringLiteral("retour_classe"), QStringLiteral("retour_classe"));
    return list;
}

const ChoiceList& boardingStatuses() {
    static const ChoiceList list(
        {{QStringLiteral("present"), QStringLiteral("Présent au dortoir"), Tone::Green},
         {QStringLiteral("permission_weekend"), QStringLiteral("Sortie / Permission week-end"), Tone::Green},
         {QStringLiteral("infirmerie"), QStringLiteral("En observation à l'infirmerie"), Tone::Amber},
         {QStringLiteral("absent_injustifie"), QStringLiteral("Absent injustifié (Alerte)"), Tone::Red}},
        QStringLiteral("present"), QStringLiteral("present"));
    return list;
}

} // namespace brevaro::screens::schoollife
