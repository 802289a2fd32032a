#pragma once

#include "ui/kit/Overlay.h"
#include "ui/kit/RecordsModel.h"

#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace brevaro::runtime {
class Timer;
}
namespace brevaro::kit {
class RecordsView;
}

namespace brevaro::shell {

struct AppContext;

// The search over the whole window, opened with Ctrl+K (Cmd+K on a Mac)
// from anywhere, a focused text field included. Online it asks the server
// once typing pauses; offline it looks through the pupils of this machine.
// What was typed and found stays across closing and opening, until clear().
class SearchPalette final : public kit::Overlay {
    Q_OBJECT
public:
    static constexpr int debounceMs = 300;
    static constexpr int offlineLimit = 20;

    struct Result {
        QString id;
        QString type;
        QString title;
        QString subtitle;
    };

    // A pupil of the local store with what the offline search compares.
    struct LocalPupil {
        Result result;
        QString folded; // names, then the matricule, folded for searching
    };

    // `window` hosts the palette; every key press inside it is watched.
    SearchPalette(AppContext& context, QWidget* window);
    ~SearchPalette() override;

    // Forgets the text, the results and any answer still awaited: the next
    // person at this machine finds an empty palette.
    void clear();

    QString text() const;
    const QList<Result>& results() const { return m_model->rows(); }
    // What shows above the results: the error, "Recherche en cours...", the
    // empty text, or nothing.
    QString statusText() const;
    bool isSearching() const { return m_searching; }
    bool showsOfflineNotice() const;
    kit::RecordsView* resultsView() const { return m_view; }

    // Pupils whose folded names or matricule hold every folded word of
    // `query`, the first `limit` by name (the list comes sorted by name).
    static QList<Result> matchPupils(const QList<LocalPupil>& pupils, const QString& query,
                                     int limit = offlineLimit);
    // The pupils of the local store, sorted by name, ready to be searched.
    static QList<LocalPupil> readLocalPupils(const AppContext& context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onTextEdited();
    void searchOffline(const QString& query);
    QCoro::Task<> searchOnline(quint64 ticket, QString query);
    void render();
    bool isShortcut(const QEvent* event) const;

    AppContext& m_context;
    QWidget* m_window;
    QLineEdit* m_field;
    QLabel* m_status;
    QLabel* m_offlineNotice;
    kit::RecordsModel<Result>* m_model;
    kit::RecordsView* m_view;
    std::unique_ptr<runtime::Timer> m_debounce;
    // Read once per opening of the palette while offline.
    std::optional<QList<LocalPupil>> m_localPupils;
    quint64 m_ticket = 0; // the latest query; older answers are dropped
    bool m_searching = false;
    bool m_searched = false;
    bool m_offline = false;
    QString m_error;
};

} // namespace brevaro::shell
