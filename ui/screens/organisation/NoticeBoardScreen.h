/*
 * Declares a board of announcements with a form for adding to it. BoardScreen supplies the dialog
 * and the card area, and this class adds the fields, load() to fill the board and publish() to
 * write a new entry and reload.
 */
#pragma once

#include "ui/screens/organisation/BoardScreen.h"
#include "ui/screens/organisation/OrganisationStore.h"

class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class Selector;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::organisation {

// "/annonces": the circulars and service notes, newest first, and the
// in-window form that publishes one.
class NoticeBoardScreen : public BoardScreen {
    Q_OBJECT
public:
    explicit NoticeBoardScreen(shell::AppContext& context, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    kit::Selector* typeField() const { return m_type; }
    kit::Selector* audienceField() const { return m_audience; }
    kit::TextArea* contentField() const { return m_content; }
    QPushButton* publishButton() const { return m_publish; }
    const QList<Announcement>& announcements() const { return m_announcements; }

    // What "Publier" does.
    void publish();

protected:
    QCoro::Task<> load() override;

private:
    QLineEdit* m_title = nullptr;
    kit::Selector* m_type = nullptr;
    kit::Selector* m_audience = nullptr;
    kit::TextArea* m_content = nullptr;
    // Points to the dialog's submit button, which this class does not create.
    QPushButton* m_publish = nullptr;
    // The rows of the last load, in the order of the cards; the reference from announcements()
    // sees them replaced at the next one.
    QList<Announcement> m_announcements;
};

} // namespace brevaro::screens::organisation
