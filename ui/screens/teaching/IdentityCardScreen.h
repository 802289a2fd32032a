#pragma once

#include "ui/screens/teaching/StudentDocumentScreen.h"

namespace brevaro::screens::teaching {

// "/cartes-scolaires": the school identity card of one student, drawn and printed here.
class IdentityCardScreen : public StudentDocumentScreen {
    Q_OBJECT
public:
    inline static const QString kNoStudent =
        QStringLiteral("Veuillez sélectionner un élève pour visualiser sa carte scolaire.");

    explicit IdentityCardScreen(shell::AppContext& context, QWidget* parent = nullptr);

protected:
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;
};

} // namespace brevaro::screens::teaching
