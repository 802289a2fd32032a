/*
 * Asks the server for what is linked to a pupil and draws the answer as tiles under the pupil's
 * name. showStudent() numbers each request and load() compares that number with m_request after
 * the wait, so only the newest request may touch the card. neighboursOf() turns the JSON into
 * plain values, from which the tiles and the parent's phone are taken. clearContent() must run
 * before each new drawing, because the read-back methods rely on the pointers it resets.
 */
#include "ui/screens/students/Context360Card.h"

#include "ui/kit/Badge.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/sync/ApiClient.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

namespace brevaro::screens::students {

namespace {

// The text of a JSON value that names or numbers something; empty otherwise.
QString textOf(const QJsonValue& value) {
    // The number 42 becomes "42", so a numeric label is drawn like a text one. Null, missing,
    // boolean, array and object values give an empty string.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

// The comparison is exact and case-sensitive: "Parent" gets the general link symbol, not the
// family.
QString neighbourSymbol(const QString& type) {
    if (type == QLatin1String("parent"))
        return QStringLiteral("👨👩👦");
    if (type == QLatin1String("class"))
        return QStringLiteral("🏫");
    if (type == QLatin1String("teacher"))
        return QStringLiteral("👨🏫");
    if (type == QLatin1String("receipt"))
        return QStringLiteral("💰");
    return QStringLiteral("🔗");
}

QList<Neighbour> neighboursOf(const QJsonValue& answer) {
    const QJsonObject body = answer.toObject();
    // The choice depends on the type, not the length: an empty `neighbors` array still wins over a
    // filled `nodes`. If neither is an array, toArray() gives an empty list and the result is
    // empty.
    const QJsonValue listed = body.value(QStringLiteral("neighbors")).isArray() ? body.value(QStringLiteral("neighbors"))
                                                                                 : body.value(QStringLiteral("nodes"));
    QList<Neighbour> out;
    for (const QJsonValue& v : listed.toArray()) {
        const QJsonObject n = v.toObject();
        out.append(Neighbour{
            .type = textOf(n.value(QStringLiteral("type"))),
            .label = textOf(n.value(QStringLiteral("label"))),
            .phone = textOf(n.value(QStringLiteral("metadata")).toObject().value(QStringLiteral("phone"))),
        });
    }
    return out;
}

// Percent-encoding turns a slash in the id into %2F, so "12/A" ends the path as "12%2FA" instead
// of adding a segment. The encoded bytes are plain ASCII, which Latin-1 reads unchanged.
QString context360Path(const QString& studentId) {
    return QStringLiteral("/graph/context-360/student/") + QString::fromLatin1(QUrl::toPercentEncoding(studentId));
}

Context360Card::Context360Card(sync::ApiClient* api, QWidget* parent)
    : kit::Card(QString(), parent)
    , m_api(api) {
    m_spinner = new kit::Spinner(22);
    m_spinner->setAccessibleName(QStringLiteral("Chargement de la vue 360"));
    m_spinner->hide();
    body()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_content = new QWidget;
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(m_content);
}

void Context360Card::showStudent(const QString& id, const QString& name) {
    setTitle(QStringLiteral("🎯 Vue 360° : ") + name);
    // The counter goes up before the call, so the new request matches m_request and the earlier
    // ones no longer do. The task is not kept; the coroutine runs on without it.
    load(id, name, ++m_request);
}

// The texts are taken by value because the coroutine outlives the caller's references once it
// waits for the server.
QCoro::Task<> Context360Card::load(QString id, QString name, quint64 request) {
    QPointer<Context360Card> self(this);
    m_loading = true;
    m_neighbours.clear();
    clearContent();
    m_spinner->show();
    m_spinner->start();
    QString failure;
    QJsonValue answer;
    try {
        // A missing client takes the same path as a failed request and shows kFailed, not this
        // text. Nothing is awaited then, so settled() is emitted before showStudent() returns.
        if (!m_api)
            throw std::runtime_error("client de l'API indisponible");
        answer = co_await m_api->get(context360Path(id));
    } catch (const sync::RequestFailure& e) {
        // An empty message must be replaced, because an empty `failure` means success below.
        // kFailed is static, so reading it does not touch a card that may have been deleted during
        // the wait.
        failure = e.message().isEmpty() ? kFailed : e.message();
    } catch (const std::exception&) {
        failure = kFailed;
    }
    // Another pupil is shown now, or the card is gone: this answer is not theirs.
    if (!self || request != m_request)
        co_return;
    // Reached by the newest request only. If A is asked for and then B, A's answer leaves above
    // without stopping the spinner or emitting settled(), and the card stays loading until B's
    // arrives.
    m_loading = false;
    m_spinner->stop();
    m_spinner->hide();
    if (!failure.isEmpty()) {
        showFailure(failure);
    } else {
        m_neighbours = neighboursOf(answer);
        showNeighbours(name, m_neighbours);
        QString phone;
        for (const Neighbour& n : m_neighbours)
            if (n.type == QLatin1String("parent") && !n.phone.isEmpty()) {
                // The first parent with a phone wins: a parent without one is passed over for the
                // next, and a teacher's phone is not considered. With no match the signal still
                // goes out, empty, so that listeners can drop the previous pupil's number.
                phone = n.phone;
                break;
            }
        emit parentPhoneKnown(phone);
    }
    emit settled();
}

void Context360Card::clearContent() {
    QLayout* layout = m_content->layout();
    // takeAt() hands over the item, so both it and its widget are deleted here. The failure label
    // and the tiles sit inside those widgets and die with them, which is why the pointers below
    // must be reset.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_failure = nullptr;
    m_pill = nullptr;
    m_noRelation = nullptr;
    m_tiles.clear();
}

void Context360Card::showFailure(const QString& message) {
    auto* box = new kit::Card;
    box->setVariant(QStringLiteral("red"));
    m_failure = kit::plainLabel(message);
    m_failure->setWordWrap(true);
    m_failure->setProperty("kitRole", QStringLiteral("figureText"));
    m_failure->setProperty("tone", QStringLiteral("red"));
    box->addWidget(m_failure);
    m_content->layout()->addWidget(box);
}

void Context360Card::showNeighbours(const QString& name, const QList<Neighbour>& neighbours) {
    // The constructor gave m_content a QVBoxLayout; the cast is needed for the addWidget() that
    // takes an alignment.
    auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
    m_pill = new kit::Badge(name, kit::Tone::Green);
    m_pill->setAccessibleName(name);
    layout->addWidget(m_pill, 0, Qt::AlignHCenter);
    if (neighbours.isEmpty()) {
        m_noRelation = kit::plainLabel(kNoRelation);
        m_noRelation->setProperty("kitRole", QStringLiteral("secondary"));
        layout->addWidget(m_noRelation, 0, Qt::AlignHCenter);
        return;
    }
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(8);
    for (int i = 0; i < neighbours.size(); ++i) {
        const Neighbour& n = neighbours.at(i);
        auto* tile = new QFrame;
        tile->setProperty("kitRole", QStringLiteral("sunken"));
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setSpacing(2);
        auto* symbol = kit::plainLabel(neighbourSymbol(n.type));
        auto* type = kit::plainLabel(n.type);
        // Small caps change only the drawing, so text() and tileTexts() still give the type as
        // received.
        QFont smallCaps = type->font();
        smallCaps.setCapitalization(QFont::SmallCaps);
        type->setFont(smallCaps);
        type->setProperty("kitRole", QStringLiteral("eyebrow"));
        auto* label = kit::plainLabel(n.label);
        label->setWordWrap(true);
        tileLayout->addWidget(symbol);
        tileLayout->addWidget(type);
        tileLayout->addWidget(label);
        QStringList spoken{n.type, n.label};
        if (!n.phone.isEmpty()) {
            auto* phone = kit::plainLabel(QStringLiteral("📞 ") + n.phone);
            phone->setProperty("kitRole", QStringLiteral("mono"));
            tileLayout->addWidget(phone);
            spoken << n.phone;
        }
        tile->setAccessibleName(spoken.join(QStringLiteral(" — ")));
        // Two tiles per row, filled from the left: index 3 lands in row 1, column 1.
        gridLayout->addWidget(tile, i / 2, i % 2);
        m_tiles.append(tile);
    }
    layout->addWidget(grid);
}

QString Context360Card::failureText() const {
    return m_failure ? m_failure->text() : QString();
}

QString Context360Card::pillText() const {
    return m_pill ? m_pill->text() : QString();
}

bool Context360Card::isNoRelationShown() const {
    return m_noRelation != nullptr;
}

QStringList Context360Card::tileTexts() const {
    QStringList out;
    for (const QWidget* tile : m_tiles) {
        QStringList parts;
        // The labels come in the order they were added to the tile, so a tile without a phone
        // gives three parts instead of four.
        for (const QLabel* label : tile->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            parts << label->text();
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace brevaro::screens::students
