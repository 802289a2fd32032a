#pragma once

#include "ui/kit/Screen.h"
#include "ui/screens/organisation/OrganisationStore.h"

class QLineEdit;
class QPushButton;

namespace brevaro::kit {
class Form;
class Selector;
class TextArea;
} // namespace brevaro::kit

namespace brevaro::screens::common {
class FormDialog;
}

namespace brevaro::screens::organisation {

// "/annonces": the circulars and service notes, newest first, and the
// in-window form that publishes one.
class NoticeBoardScreen : public kit::Screen {
    Q_OBJECT
public:
    explicit NoticeBoardScreen(runtime::AppContext& context, QWidget* parent = nullptr);

    QPushButton* newButton() const { return m_new; }
    common::FormDialog* dialog() const { return m_dialog; }
    QLineEdit* titleField() const { return m_title; }
    kit::Selector* typeField() const { return m_type; }
    kit::Selector* audienceField() const { return m_audience; }
    kit::TextArea* contentField() const { return m_content; }
    QPushButton* publishButton() const { return m_publish; }
    const QList<Announcement>& announcements() const { return m_announcements; }
    QList<QWidget*> cards() const;

    // What "Publier" does.
    void publish();

protected:
    QCoro::Task<> load() override;

private:
    QPushButton* m_new = nullptr;
    common::FormDialog* m_dialog = nullptr;
    kit::Form* m_form = nullptr;
    QLineEdit* m_title = nullptr;
    kit::Selector* m_type = nullptr;
    kit::Selector* m_audience = nullptr;
    kit::TextArea* m_content = nullptr;
    QPushButton* m_publish = nullptr;
    QWidget* m_list = nullptr;
    QList<Announcement> m_announcements;
};

} // namespace brevaro::screens::organisation
