/*
 * Lists the enrolments the server returns and opens a payment form from a line. LiveScreen fetches
 * the answer and hands it to showAnswer(), which turns each entry into a PendingEnrolment and
 * replaces the model's rows. The view draws from that model, and activating a row navigates to the
 * address built from the row's two ids.
 */
#include "ui/screens/cashier/PendingEnrolmentsScreen.h"

#include "ui/kit/RecordsView.h"
#include "ui/kit/Style.h"
#include "ui/runtime/JsonText.h"
#include "ui/shell/frame/ScreenRegistry.h"

#include <QJsonArray>
#include <QVBoxLayout>

namespace brevaro::screens::cashier {

namespace {

using runtime::idTextOrEmpty;

// Absent or mistyped objects and names read as empty instead of failing, so an incomplete entry
// still gives a row.
PendingEnrolment enrolmentOf(const QJsonObject& o) {
    const QJsonObject student = o.value(QStringLiteral("eleve")).toObject();
    return PendingEnrolment{
        .id = idTextOrEmpty(o.value(QStringLiteral("id"))),
        .studentId = idTextOrEmpty(student.value(QStringLiteral("id"))),
        .firstName = student.value(QStringLiteral("prenom")).toString(),
        .lastName = student.value(QStringLiteral("nom")).toString(),
        .className = o.value(QStringLiteral("classe")).toObject().value(QStringLiteral("nom")).toString(),
        .status = o.value(QStringLiteral("statut_inscription")).toString(),
    };
}

} // namespace

// The space is added even when a part is empty: "Awa" and "Diop" give "AWA DIOP", a missing first
// name gives " DIOP".
QString PendingEnrolment::studentName() const {
    return (firstName + QLatin1Char(' ') + lastName).toUpper();
}

QString PendingEnrolment::statusLabel() const {
    if (status == QLatin1String("preinscrit"))
        return QStringLiteral("Préinscrit");
    if (status == QLatin1String("partiel"))
        return QStringLiteral("Inscrit partiellement");
    if (status == QLatin1String("total"))
        return QStringLiteral("Inscrit totalement");
    return status;
}

// Enrolment 12 and student 34 give "/caissiere/inscriptions/12/eleve/34". Both ids go in with one
// arg() call, so a percent sign in the first is not taken for a marker.
QString PendingEnrolment::paymentAddress() const {
    return QStringLiteral("/caissiere/inscriptions/%1/eleve/%2").arg(id, studentId);
}

PendingEnrolmentsScreen::PendingEnrolmentsScreen(shell::AppContext& context, QWidget* parent)
    : LiveScreen(context,
                 Page{.title = QStringLiteral("Paiements en attente"),
                      .subtitle = QStringLiteral("Droits d'inscription"),
                      .loadFailureLine = QStringLiteral("Erreur chargement paiements en attente:")},
                 QStringLiteral("/comptable/inscriptions-a-encaisser"), parent) {
    using Model = kit::RecordsModel<PendingEnrolment>;
    // The columns must keep the order of the Column enum, because setColumnStretch(Student) below
    // picks one by its number.
    m_model = new Model(
        {
            {QStringLiteral("Élève"), [](const PendingEnrolment& e) { return e.studentName(); }},
            {QStringLiteral("Classe"), [](const PendingEnrolment& e) { return e.className; }},
            {QStringLiteral("Statut"), [](const PendingEnrolment& e) { return e.statusLabel(); },
             [](const PendingEnrolment& e) -> std::optional<kit::Tone> {
                 // Only "partiel" stands out in amber; an unknown code stays neutral.
                 return e.status == QLatin1String("partiel") ? kit::Tone::Amber : kit::Tone::Neutral;
             }},
        },
        this);
    m_model->setRowTitle([](const PendingEnrolment& e) {
        return QStringLiteral("Encaisser — ") + e.studentName() + QStringLiteral(" — ") + e.className;
    });
    m_list = new kit::RecordsView;
    m_list->setModel(m_model);
    m_list->setEmptyText(kEmptyText);
    m_list->setColumnStretch(Student);
    m_list->setFitToRows(true);
    m_list->setAccessibleName(QStringLiteral("Paiements en attente"));
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // The row number is checked against the current rows, which a reload may have replaced.
    connect(m_list, &kit::RecordsView::rowActivated, this, [this](int row) {
        if (row >= 0 && row < m_model->rows().size())
            shell::navigateFrom(this, m_model->row(row).paymentAddress());
    });
    // Comes last because the answer ends in showAnswer(), which needs m_model. It also has to wait
    // for this class's constructor: in LiveScreen's, showAnswer() is still pure virtual.
    reload();
}

void PendingEnrolmentsScreen::showAnswer(const QJsonObject& answer) {
    QList<PendingEnrolment> rows;
    // Without a "data" array the loop does not run, and the list becomes empty.
    for (const QJsonValue& v : answer.value(QStringLiteral("data")).toArray())
        rows.append(enrolmentOf(v.toObject()));
    m_model->setRows(std::move(rows));
}

} // namespace brevaro::screens::cashier
