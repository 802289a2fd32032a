/*
 * Feeds a string that looks like markup into kit widgets and checks that their labels show it
 * character for character. A table pairs each widget's name with a function that builds it and
 * puts the string into its text slots. One loop then builds, shows and searches each widget, so a
 * new widget is covered by adding an entry to the table.
 */
#include "ui/kit/Kit.h"
#include "ui/kit/RecordCards.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace brevaro::kit;

// A name from the server or the database may hold anything; a label that read
// it as rich text would make "<b>x</b>" bold, or turn "<a href>" into a link.
TEST(KitPlainText, EveryLabelShowingDataShowsTheLiteralText) {
    // QLabel guesses the format of its text by default and would take this string for rich text,
    // so a label must be set to plain text to pass.
    const QString data = QStringLiteral("<b>x</b>");
    const std::pair<const char*, std::function<QWidget*()>> widgets[] = {
        {"Badge", [&] { return new Badge(data); }},
        {"Banner",
         [&] {
             auto* b = new Banner;
             b->showError(data);
             return b;
         }},
        {"Card", [&] { return new Card(data); }},
        {"StatTile",
         [&] {
             auto* t = new StatTile(data, data);
             t->setCaption(data);
             return t;
         }},
        {"Counter", [&] { return new Counter(data, 3); }},
        {"EmptyState", [&] { return new EmptyState(QStringLiteral("receipt"), data, data); }},
        {"FormRow",
         [&] {
             auto* row = new FormRow(data, new QLineEdit);
             row->setError(data);
             row->setHint(data);
             return row;
         }},
        {"PageHeader",
         [&] {
             auto* h = new PageHeader(data, data);
             h->setEyebrow(data);
             return h;
         }},
        {"RecentRecordsCard",
         [&] {
             auto* card = new RecentRecordsCard(data, data);
             card->setRecords({{data, data, data, false, {}}});
             // The second card gets no records and is made a child of the first. The recursive
             // label search below therefore covers its empty state too, and it is deleted along
             // with its parent.
             auto* empty = new RecentRecordsCard(data, data, card);
             Q_UNUSED(empty);
             return card;
         }},
        {"RecordsView",
         [&] {
             auto* view = new RecordsView;
             view->setEmptyText(data);
             return view;
         }},
        {"PrintablePanel",
         [&] {
             auto* p = new PrintablePanel;
             p->addTitle(data);
             p->addCentered(data);
             p->addBadge(data);
             p->addLine(data, data);
             p->addTotal(data, data);
             return p;
         }},
    };
    for (const auto& [name, make] : widgets) {
        // The builders return raw pointers, so the widget is owned here and freed before the next
        // entry is built.
        std::unique_ptr<QWidget> widget(make());
        widget->show();
        int shown = 0;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            // Labels with fixed wording or a number are skipped, since only those carrying the
            // data are under test.
            if (!label->text().contains(data))
                continue;
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
            // Laid out as the eight characters, not as a bold "x".
            EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(data)) << name;
        }
        // Without this count, a widget that dropped the data would pass with no label checked.
        EXPECT_GT(shown, 0) << name << ": the data must be shown somewhere";
    }
}
