#pragma once

#include "ui/screens/teaching/StudentDocumentScreen.h"

class QLineEdit;

namespace brevaro::kit {
class DateField;
}

namespace brevaro::screens::teaching {

// "/certificats": the school attendance certificate of one student, printed
// on the spot; nothing is stored or queued.
class CertificateScreen : public StudentDocumentScreen {
    Q_OBJECT
public:
    inline static const QString kNoStudent = QStringLiteral("Sélectionnez un élève pour afficher son certificat.");

    explicit CertificateScreen(shell::AppContext& context, QWidget* parent = nullptr);

    kit::DateField* editDate() const { return m_date; }
    QLineEdit* purposeField() const { return m_purpose; }
    // "N° CS-3F2A9C41-2025": the student's id and the clock's year.
    QString number() const;

protected:
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    kit::DateField* m_date = nullptr;
    QLineEdit* m_purpose = nullptr;
};

} // namespace brevaro::screens::teaching
