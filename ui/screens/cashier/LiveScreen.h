#pragma once

#include "ui/screens/common/Screen.h"

#include <QJsonObject>

class QLabel;

namespace brevaro::sync {
class ApiError;
}

namespace brevaro::screens::cashier {

// The frame of the cashier's live screens: one GET through the API client,
// no snapshot. While loading "Chargement…"; a failure in an amber box (the
// server's message, or the fallback text when no answer came, never Qt's
// English network text); offline nothing is sent and the fallback shows at
// once; the screen loads again when the network returns. An answer that
// arrives after the screen was left, or after a later load began, is dropped.
class LiveScreen : public common::Screen {
    Q_OBJECT
public:
    inline static const QString kLoadingText = QStringLiteral("Chargement…");
    inline static const QString kFallback = QStringLiteral("Chargement impossible.");

    LiveScreen(shell::AppContext& context, Page page, QString path, QWidget* parent = nullptr);

    QLabel* loadingLabel() const { return m_loading; }
    // The failure shown in the amber box, empty when none.
    QString failureText() const;

protected:
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;
    // Where the answer is shown; visible once an answer arrived.
    QWidget* content() const { return m_content; }
    virtual void showAnswer(const QJsonObject& answer) = 0;
    // The text of a refusal; screens that need a delegation say so on a 403.
    virtual QString refusalText(const sync::ApiError& error) const;

private:
    QString m_path;
    QLabel* m_loading = nullptr;
    QWidget* m_content = nullptr;
    int m_generation = 0;
};

} // namespace brevaro::screens::cashier
