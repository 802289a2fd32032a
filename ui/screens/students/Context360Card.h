#pragma once

#include "ui/kit/Card.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;

namespace brevaro::kit {
class Badge;
class Spinner;
} // namespace brevaro::kit
namespace brevaro::sync {
class ApiClient;
}

namespace brevaro::screens::students {

// One thing the server links to a pupil: a parent, the class, a teacher, a receipt.
struct Neighbour {
    QString type;
    QString label;
    QString phone; // empty when the server gave none
};

// 👨‍👩‍👦 parent, 🏫 class, 👨‍🏫 teacher, 💰 receipt, 🔗 anything else.
QString neighbourSymbol(const QString& type);
// The answer's `neighbors`, else its `nodes`, else none.
QList<Neighbour> neighboursOf(const QJsonValue& answer);
// The server's address of a pupil's 360 view, the id as one path segment.
QString context360Path(const QString& studentId);

// "🎯 Vue 360° : {nom}": asks the server for what it links to the pupil and
// draws it around the name. Only the answer for the pupil shown now is drawn;
// an older one, or one that comes after the card is gone, is dropped.
class Context360Card : public kit::Card {
    Q_OBJECT
public:
    inline static const QString kFailed = QStringLiteral("Impossible de charger la vue 360.");
    inline static const QString kNoRelation = QStringLiteral("Aucune relation trouvée.");

    explicit Context360Card(sync::ApiClient* api, QWidget* parent = nullptr);

    // Asks again for this pupil.
    void showStudent(const QString& id, const QString& name);

    bool isLoading() const { return m_loading; }
    // The failure shown, empty when none.
    QString failureText() const;
    const QList<Neighbour>& neighbours() const { return m_neighbours; }
    // The texts of the neighbour tiles in order, each "symbol|type|label|📞 phone" as drawn.
    QStringList tileTexts() const;
    QString pillText() const;
    bool isNoRelationShown() const;

signals:
    // The server's parent phone of the pupil shown (empty when it gave none).
    void parentPhoneKnown(const QString& phone);
    // A request for the pupil shown has ended, drawn or failed.
    void settled();

private:
    QCoro::Task<> load(QString id, QString name, quint64 request);
    void clearContent();
    void showFailure(const QString& message);
    void showNeighbours(const QString& name, const QList<Neighbour>& neighbours);

    sync::ApiClient* m_api;
    quint64 m_request = 0;
    bool m_loading = false;
    QList<Neighbour> m_neighbours;
    kit::Spinner* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_failure = nullptr;
    kit::Badge* m_pill = nullptr;
    QLabel* m_noRelation = nullptr;
    QList<QWidget*> m_tiles;
};

} // namespace brevaro::screens::students
