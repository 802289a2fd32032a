/*
 * Drives kit forms with key presses, typing and clicks, and checks when a form emits its submitted
 * signal and what its rows report. A submit attempt checks the rows first: a row with an error
 * keeps the signal back, and a later edit of its field clears that error. Two tests share a
 * payment form fixture, built afresh each time, while the others assemble smaller forms or single
 * fields. Key and focus checks depend on an active window, so those forms are shown before the
 * first key is sent. The rest covers how field values become strings, the order of Tab stops, and
 * the names and errors given to assistive tools.
 */
#include "ui/kit/Kit.h"

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

namespace {

// Keeps pointers to the fields, the button and two of the rows, so a test can act on a field and
// then read the error from its row. The constructor leaves the name empty and no class chosen,
// which are the two gaps the tests fill before a submit can pass. The date is required as well,
// but tests submit without setting it, so a new DateField must already count as filled.
struct PaymentForm {
    Form form;
    QLineEdit* name = new QLineEdit;
    ClassPicker* classes = new ClassPicker;
    DateField* date = new DateField;
    QPlainTextEdit* note = new QPlainTextEdit;
    QPushButton* submit = makeButton(QStringLiteral("Enregistrer"), ButtonKind::Primary);
    FormRow* nameRow;
    FormRow* classRow;

    PaymentForm() {
        // A single real class is enough: until it is selected the picker stands on its placeholder
        // entry, and the required check has to see that as empty.
        classes->setOptions({{"6e A", "c1"}});
        nameRow = form.addRow(QStringLiteral("Nom"), name, true);
        classRow = form.addRow(QStringLiteral("Classe"), classes, true);
        form.addRow(QStringLiteral("Date"), date, true);
        form.addRow(QStringLiteral("Note"), note);
        form.setSubmitButton(submit);
        form.show();
        // A widget reports hasFocus() only while its window is active, so the focus checks rely on
        // this activation and the wait that follows.
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
    }
};

} // namespace

TEST(KitForm, RequiredEmptyRowRefusesAndEnterSubmitsOnceFilled) {
    PaymentForm f;
    // The spy is attached before the first key and is not reset, so the counts below are running
    // totals: 0 while refused, then 1, 2 and 3, and still 3 after Return in the note.
    QSignalSpy submitted(&f.form, &Form::submitted);

    f.name->setFocus();
    QTest::keyClick(f.name, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 0);
    EXPECT_EQ(f.nameRow->error(), FormRow::kRequiredMessage);
    EXPECT_EQ(f.classRow->error(), FormRow::kRequiredMessage) << "the placeholder entry counts as empty";
    // The row holds more than one label, so the search goes over them all for one that is both
    // visible and carries the message. Reading error() alone would not prove that the user sees
    // it.
    const auto labels = f.nameRow->findChildren<QLabel*>();
    const bool errorShown = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == FormRow::kRequiredMessage;
    });
    EXPECT_TRUE(errorShown);
    EXPECT_TRUE(f.name->property("invalid").toBool());
    EXPECT_TRUE(f.name->hasFocus()) << "focus goes to the first invalid field";
    EXPECT_TRUE(f.nameRow->findChild<QLabel*>()->isVisible());

    // The submit button refuses the same way.
    QTest::mouseClick(f.submit, Qt::LeftButton);
    EXPECT_EQ(submitted.count(), 0);

    // Typing takes the error away at once.
    QTest::keyClicks(f.name, QStringLiteral("Awa"));
    EXPECT_TRUE(f.nameRow->error().isEmpty());
    EXPECT_FALSE(f.name->property("invalid").toBool());
    // Choosing a class from code must clear the row's error too, without waiting for the next
    // submit.
    f.classes->selectFirstClass();
    EXPECT_TRUE(f.classRow->error().isEmpty());

    // Name and class are now filled, so the same key that was refused above goes through.
    QTest::keyClick(f.name, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    // Enter in other single-line fields submits too; in multi-line text it is a new line.
    QTest::keyClick(f.date, Qt::Key_Enter);
    EXPECT_EQ(submitted.count(), 2);
    f.classes->setFocus();
    QTest::keyClick(f.classes, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 3);
    f.note->setFocus();
    // Return reaches the editor as text here, which is why the total stays at 3 and the note holds
    // exactly one line break.
    QTest::keyClick(f.note, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 3);
    EXPECT_EQ(f.note->toPlainText(), QStringLiteral("\n"));
}

TEST(KitForm, BusyFormDoesNotSubmitTwice) {
    PaymentForm f;
    f.name->setText(QStringLiteral("Awa"));
    f.classes->selectFirstClass();
    QSignalSpy submitted(&f.form, &Form::submitted);
    // Both missing fields were filled first, so the busy state is the one thing that can stop this
    // submit. Once it is lifted, the same key press succeeds.
    f.form.setBusy(true);
    EXPECT_FALSE(f.submit->isEnabled());
    QTest::keyClick(f.name, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 0);
    f.form.setBusy(false);
    QTest::keyClick(f.name, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
}

TEST(KitForm, ValidatorRefusesAmountsThatAreNotWholePositiveFrancs) {
    Form form;
    auto* amount = new QLineEdit;
    FormRow* row = form.addRow(QStringLiteral("Montant (FCFA)"), amount, true);
    // A validator returns an empty string to accept a value and the message to show otherwise.
    // "1.5" and "abc" fail the parse, while "0" and "-5" parse but fall below 1.
    row->setValidator([](const QString& value) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        return ok && n >= 1 ? QString() : QStringLiteral("Saisissez un montant entier d'au moins 1 FCFA.");
    });
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"", false},    {"0", false}, {"-5", false},    {"1.5", false},
                 {"abc", false}, {"1", true},  {" 25000 ", true}};
    // The cases run on one form in sequence, so they also cover recovery: "abc" leaves an error on
    // the row, and "1" right after it must remove that error and submit.
    for (const auto& c : cases) {
        amount->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(form.submit(), c.accepted) << c.text;
        EXPECT_EQ(row->error().isEmpty(), c.accepted) << c.text;
    }
}

TEST(KitForm, FieldValueReadsEachKindOfField) {
    QLineEdit edit(QStringLiteral("  Koné  "));
    // Outer spaces are dropped, so a field holding only blanks would read as empty.
    EXPECT_EQ(fieldValue(&edit), QStringLiteral("Koné"));
    Selector selector;
    selector.setPlaceholder(QStringLiteral("Choisir"));
    selector.addOption(QStringLiteral("Espèces"), QStringLiteral("ESPECES"));
    // With only the placeholder showing, the value is empty even though an option exists. After
    // selection it is the option's stored value, not its label.
    EXPECT_EQ(fieldValue(&selector), QString());
    selector.setValue(QStringLiteral("ESPECES"));
    EXPECT_EQ(fieldValue(&selector), QStringLiteral("ESPECES"));
    QComboBox plain;
    // QComboBox makes the first item added to an empty box current, so there is a value to read
    // without selecting anything. Again the item data is returned, not the visible text.
    plain.addItem(QStringLiteral("Chèque"), QStringLiteral("CHEQUE"));
    EXPECT_EQ(fieldValue(&plain), QStringLiteral("CHEQUE"));
    DateField date;
    date.setIsoValue(QStringLiteral("2025-09-15"));
    EXPECT_EQ(fieldValue(&date), QStringLiteral("2025-09-15"));
    QDateEdit qtDate(QDate(2024, 2, 29));
    EXPECT_EQ(fieldValue(&qtDate), QStringLiteral("2024-02-29"));
    StudentPicker picker;
    picker.setStudents({{"812", "Awa", "Koné"}});
    EXPECT_EQ(fieldValue(&picker), QString());
    picker.selectStudent(QStringLiteral("812"));
    EXPECT_EQ(fieldValue(&picker), QStringLiteral("812"));
    QCheckBox box;
    // An unticked box reads as empty, the same result as a selector with nothing chosen, and a
    // ticked one reads as "1".
    EXPECT_EQ(fieldValue(&box), QString());
    box.setChecked(true);
    EXPECT_EQ(fieldValue(&box), QStringLiteral("1"));
    QSpinBox spin;
    spin.setValue(7);
    EXPECT_EQ(fieldValue(&spin), QStringLiteral("7"));
}

TEST(KitForm, RowsAreLabelledAndTabInOrder) {
    PaymentForm f;
    EXPECT_EQ(f.name->accessibleName(), QStringLiteral("Nom"));
    EXPECT_EQ(f.date->accessibleName(), QStringLiteral("Date"));
    EXPECT_EQ(f.classes->accessibleName(), QStringLiteral("Classe")) << "a kit field keeps its own name";
    // Walk the focus chain from the first field, naming each stop by the row
    // field it belongs to (a date field has an inner editor).
    const QList<QWidget*> fields = {f.name, f.classes, f.date, f.note, f.submit};
    QList<QWidget*> order;
    // The focus chain is a ring of widgets that includes ones Tab skips, so the walk filters by
    // focus policy. The guard of 50 steps ends the loop if the four expected stops never turn up.
    QWidget* w = f.name;
    for (int guard = 0; guard < 50 && order.size() < 4; ++guard) {
        w = w->nextInFocusChain();
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        // Maps a stop to the field that is, or contains, the widget.
        QWidget* owner = nullptr;
        for (QWidget* field : fields)
            if (field == w || field->isAncestorOf(w))
                owner = field;
        // Successive stops in the same field count once, so a date field and its inner editor give
        // one entry. Stops in the name field are left out because the walk starts there.
        if (owner && owner != f.name && (order.isEmpty() || order.last() != owner))
            order.append(owner);
    }
    EXPECT_EQ(order, (QList<QWidget*>{f.classes, f.date, f.note, f.submit}));
}

TEST(KitForm, TabWalksThroughCompositeFieldsInRowOrder) {
    Form form;
    auto* name = new QLineEdit;
    auto* picker = new StudentPicker;
    picker->setStudents({{"s1", "Awa", "Diop"}});
    auto* motif = new TextArea(QStringLiteral("Motif"));
    auto* amount = new AmountField(QStringLiteral("Montant (FCFA)"));
    auto* when = new TimeField(QStringLiteral("Heure"));
    form.addRow(QStringLiteral("Nom"), name);
    form.addRow(QStringLiteral("Élève"), picker);
    form.addRow(QStringLiteral("Motif"), motif);
    form.addRowPair(QStringLiteral("Montant (FCFA)"), amount, false, QStringLiteral("Heure"), when, false);
    auto* save = new SaveButton(QStringLiteral("Enregistrer"));
    form.setSubmitButton(save);
    form.show();
    // Without an active window there may be no focus widget to send Tab to, so the test stops here
    // rather than going on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    name->setFocus();
    // The picker contributes two stops, its search field and then its list. The paired row is
    // walked from amount to time.
    const QList<QWidget*> expected{picker->searchField(), picker->list(), motif->editor(), amount, when, save};
    for (QWidget* next : expected) {
        // Tab steps through the sections of a time (hours, minutes) before leaving it.
        QWidget* from = QApplication::focusWidget();
        // Presses Tab until the focus widget changes, at most three times. Moving from hours to
        // minutes keeps the same focus widget, so one press may not be enough to leave a time
        // field.
        for (int i = 0; i < 3 && QApplication::focusWidget() == from; ++i)
            QTest::keyClick(from, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == next || next->isAncestorOf(focus))
            << "expected " << next->metaObject()->className() << ", got "
            << (focus ? focus->metaObject()->className() : "nothing");
    }
}

TEST(KitForm, TheInnerEditorOfACompositeFieldCarriesTheRowsNameAndError) {
    Form form;
    auto* details = new TextArea;
    FormRow* row = form.addRow(QStringLiteral("Détails / Précisions"), details);
    // Focus lands on the inner editor, so the row's label has to be passed on to it and not just
    // to the TextArea around it.
    EXPECT_EQ(details->editor()->accessibleName(), QStringLiteral("Détails / Précisions"));
    row->setError(QStringLiteral("Description trop courte (min 10 caractères)."));
    EXPECT_EQ(details->editor()->accessibleDescription(), QStringLiteral("Description trop courte (min 10 caractères)."));
    row->clearError();
    // The description must go with the error, or a screen reader would keep announcing a problem
    // that has been solved.
    EXPECT_TRUE(details->editor()->accessibleDescription().isEmpty());
}
