#pragma once

#include "ui/screens/common/Screen.h"
#include "ui/screens/timetable/TimetableStore.h"

#include <QList>

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class Badge;
class Banner;
class Counter;
class Form;
class RecordsView;
class RowButtonDelegate;
class Selector;
class TimeField;
template <typename Row> class RecordsModel;
} // namespace brevaro::kit
namespace brevaro::shell {
class ScreenRegistry;
}

namespace brevaro::screens::timetable {

void registerTimetableScreens(shell::ScreenRegistry& registry);

// Each screen reads what it shows when opened and after its own actions.
// Editing links and buttons are shown to the direction roles only.
class TimetableScreen : public common::Screen {
    Q_OBJECT
public:
    TimetableScreen(shell::AppContext& context, Page page, QWidget* parent = nullptr);
    bool isDirection() const;
    QPushButton* backLink() const { return m_back; }

protected:
    TimetableStore store() const;
    // A back link at the top of the body.
    void addBackLink(const QString& text, const QString& address);
    void goTo(const QString& address) const;
    // Runs a write; a refusal or a failure is shown in the banner (and a
    // failure logged), values kept. false when nothing was written.
    bool write(const std::function<void(sync::SyncEngine&)>& action);

private:
    QPushButton* m_back = nullptr;
};

// "/emploi-du-temps".
class TimetableHub : public TimetableScreen {
    Q_OBJECT
public:
    inline static const QString kStartText = QStringLiteral("Connectez-vous et synchronisez pour commencer.");
    inline static const QString kOfflineEditText = QStringLiteral(
        "Génération IA désactivée hors-ligne. Les modifications manuelles seront envoyées à la reconnexion.");

    explicit TimetableHub(shell::AppContext& context, QWidget* parent = nullptr);

    const QList<kit::Counter*>& counters() const { return m_counters; }
    kit::Badge* offlineBadge() const { return m_offline; }
    QLabel* startText() const { return m_start; }
    QLabel* lastPull() const { return m_lastPull; }
    QLabel* offlineEditText() const { return m_offlineEdit; }
    QPushButton* syncButton() const { return m_sync; }
    const QList<QPushButton*>& links() const { return m_links; }
    QCoro::Task<> synchronise();

protected:
    QCoro::Task<> load() override;
    void networkChanged(bool online) override;

private:
    void updateNetworkParts();

    kit::Badge* m_offline = nullptr;
    QLabel* m_start = nullptr;
    QLabel* m_lastPull = nullptr;
    QLabel* m_offlineEdit = nullptr;
    QPushButton* m_sync = nullptr;
    QList<kit::Counter*> m_counters;
    QList<QPushButton*> m_links;
    bool m_syncing = false;
};

// "/emploi-du-temps/grille?classe=…": the week of one class, six columns.
class TimetableGrid : public TimetableScreen {
    Q_OBJECT
public:
    TimetableGrid(shell::AppContext& context, const QString& classId, QWidget* parent = nullptr);

    kit::Selector* classSelector() const { return m_class; }
    QPushButton* addButton() const { return m_add; }
    // A day's sessions, one row each with its "Modifier" (direction roles).
    kit::RecordsView* dayView(const QString& day) const;
    // The texts of a day's column, card by card, lines joined by "\n"; its
    // empty-state text when it has none.
    QStringList column(const QString& day) const;

protected:
    QCoro::Task<> load() override;

private:
    void showSessions();

    QString m_requestedClass;
    kit::Selector* m_class = nullptr;
    QPushButton* m_add = nullptr;
    QList<kit::RecordsModel<Session>*> m_days; // one per day
    QList<kit::RecordsView*> m_dayViews;
};

// "/emploi-du-temps/seance/nouvelle?classe=…" and "/emploi-du-temps/seance/:id".
class SessionForm : public TimetableScreen {
    Q_OBJECT
public:
    // An empty id: a new session.
    SessionForm(shell::AppContext& context, const QString& sessionId, const QString& classId,
                QWidget* parent = nullptr);

    bool isNew() const { return m_sessionId.isEmpty(); }
    bool found() const { return m_found; }
    kit::Selector* classField() const { return m_class; }
    kit::Selector* dayField() const { return m_day; }
    kit::Selector* slotField() const { return m_slot; }
    kit::Selector* subjectField() const { return m_subject; }
    kit::Selector* teacherField() const { return m_teacher; }
    kit::Selector* roomField() const { return m_room; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    kit::Banner* warnings() const { return m_warnings; }
    QWidget* formCard() const { return m_card; }
    SessionChoice choice() const;
    void save();
    void remove();

protected:
    QCoro::Task<> load() override;

private:
    void updateWarnings();

    QString m_sessionId;
    QString m_requestedClass;
    std::optional<Session> m_stored;
    bool m_found = true;
    QWidget* m_card = nullptr;
    kit::Selector* m_class = nullptr;
    kit::Selector* m_day = nullptr;
    kit::Selector* m_slot = nullptr;
    kit::Selector* m_subject = nullptr;
    kit::Selector* m_teacher = nullptr;
    kit::Selector* m_room = nullptr;
    kit::Banner* m_warnings = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
};

// A list with one button per row, and a button that opens a form card under
// it, for a new entry.
class ListFormScreen : public TimetableScreen {
    Q_OBJECT
public:
    QPushButton* addButton() const { return m_add; }
    QWidget* formCard() const { return m_card; }
    QPushButton* saveButton() const { return m_save; }
    kit::RecordsView* view() const { return m_view; }
    // Each row's texts, its lines joined by a line break; the empty-state
    // text, if any, when there is no row.
    QStringList lines() const;

protected:
    // The fields go into form() after this; the first one added takes the
    // focus when the card opens.
    ListFormScreen(shell::AppContext& context, Page page, const QString& addText, const QString& cardTitle,
                   QWidget* parent);
    kit::Form* form() const { return m_form; }
    // The list's rows come from model, whose last column holds the row's button.
    void setRows(QAbstractItemModel* model, kit::RowButtonDelegate* button);
    // The button of a row was pressed.
    virtual void rowAction(int row) = 0;
    // After a save: the card closes.
    void closeForm();
    virtual void save() = 0;

private:
    kit::RecordsView* m_view = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_card = nullptr;
    kit::Form* m_form = nullptr;
    QPushButton* m_save = nullptr;
};

// "/emploi-du-temps/creneaux".
class TimeSlotsScreen : public ListFormScreen {
    Q_OBJECT
public:
    inline static const QString kEmptyText =
        QStringLiteral("Aucun créneau. Ajoutez-en un pour placer des séances.");

    explicit TimeSlotsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* labelField() const { return m_label; }
    kit::TimeField* startField() const { return m_start; }
    kit::TimeField* endField() const { return m_end; }
    kit::Selector* kindField() const { return m_kind; }
    void save() override;

protected:
    QCoro::Task<> load() override;
    void rowAction(int row) override;

private:
    kit::RecordsModel<TimeSlot>* m_slots = nullptr;
    QLineEdit* m_label = nullptr;
    kit::TimeField* m_start = nullptr;
    kit::TimeField* m_end = nullptr;
    kit::Selector* m_kind = nullptr;
};

// "/emploi-du-temps/salles".
class RoomsScreen : public ListFormScreen {
    Q_OBJECT
public:
    explicit RoomsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    kit::Selector* kindField() const { return m_kind; }
    void save() override;

protected:
    QCoro::Task<> load() override;
    void rowAction(int row) override;

private:
    kit::RecordsModel<Room>* m_rooms = nullptr;
    QLineEdit* m_name = nullptr;
    kit::Selector* m_kind = nullptr;
};

// "/emploi-du-temps/plages".
class LayoutsScreen : public TimetableScreen {
    Q_OBJECT
public:
    inline static const QString kSavedText = QStringLiteral("Plages enregistrées.");

    explicit LayoutsScreen(shell::AppContext& context, QWidget* parent = nullptr);

    const QList<Layout>& shown() const { return m_layouts; }
    QList<kit::Selector*> modeFields() const { return m_modes; }
    QPushButton* saveButton() const { return m_save; }
    void save();

protected:
    QCoro::Task<> load() override;

private:
    QWidget* m_list = nullptr;
    QList<Layout> m_layouts;
    QList<kit::Selector*> m_modes;
    QPushButton* m_save = nullptr;
};

} // namespace brevaro::screens::timetable
