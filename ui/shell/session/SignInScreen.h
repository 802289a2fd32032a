#pragma once

#include "ui/shell/session/LocalCredential.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::shell {

struct AppContext;

// The gate's sign-in screen: online against the server, or offline against
// the credential kept on the device by the last online sign-in.
class SignInScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString deviceName = QStringLiteral("Oska Desktop Client");

    explicit SignInScreen(AppContext& context, QWidget* parent = nullptr,
                          PwhashLimits limits = PwhashLimits::interactive());
    ~SignInScreen() override;

    // The form's submit: refused while a field is empty or a submission runs.
    void submit();
    bool isBusy() const { return m_busy; }
    QString errorText() const;

signals:
    // Every submission ends with this, success or not (before signedIn).
    void submissionFinished();

private:
    QCoro::Task<void> runSubmission(QString identifier, QString password);
    QCoro::Task<QString> signInOffline(QString identifier, QString password);
    QCoro::Task<QString> signInOnline(QString identifier, QString password);
    QCoro::Task<bool> writeLocalCredential(QString identifier, QString password);
    void markClient(const QString& token);

    void setBusy(bool busy);
    void setError(const QString& message);
    void updateOfflineBox();
    void togglePasswordVisibility();

    AppContext& m_context;
    PwhashLimits m_limits;
    bool m_busy = false;

    QFrame* m_offlineBox = nullptr;
    QLabel* m_error = nullptr;
    QLineEdit* m_identifier = nullptr;
    QLineEdit* m_password = nullptr;
    QAction* m_eye = nullptr;
    QPushButton* m_submit = nullptr;
    QLabel* m_version = nullptr;
};

} // namespace brevaro::shell
