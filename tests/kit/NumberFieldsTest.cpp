/*
 * Covers fields that turn typed text into numbers, and a text area that counts characters. The
 * number fields parse whatever text they hold and offer both a value and an error, where empty
 * text gives neither. A form row picks up that error when the form is submitted, with no validator
 * set on the row. The text area counts the raw text but judges the minimum on the trimmed text.
 */
#include "ui/kit/Form.h"
#include "ui/kit/NumberFields.h"
#include "ui/kit/TextArea.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevaro::kit;

TEST(KitAmountField, ReadsWholeFrancsAndRefusesTheRestWithAMessage) {
    AmountField field(QStringLiteral("Montant (FCFA)"));
    // The minimum is what turns "0" from a readable number into an error.
    field.setMinimum(1);
    // Plain and narrow no-break spaces (U+202F) count as digit grouping, so "15 000" is 15000. A
    // point or a comma is refused outright: "15.000" could mean 15 or 15000, and neither is
    // guessed.
    const struct {
        const char* typed;
        std::optional<qint64> amount;
        bool error;
    } cases[] = {
        {"15000", 15000, false},
        {"15 000", 15000, false},
        {"1\u202F250\u202F000", 1250000, false},
        {"", std::nullopt, false}, // the form row says it is required
        {"0", std::nullopt, true},
        {"15.000", std::nullopt, true},
        {"15,5", std::nullopt, true},
        {"-3", std::nullopt, true},
        {"15 FCFA", std::nullopt, true},
    };
    for (const auto& c : cases) {
        field.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(field.amount(), c.amount) << c.typed;
        EXPECT_EQ(!field.error().isEmpty(), c.error) << c.typed;
    }
    field.setText(QStringLiteral("0"));
    EXPECT_EQ(field.error(), QStringLiteral("Saisissez un montant entier d'au moins 1 FCFA."));
    // Twenty digits do not fit in a qint64, whose largest value has nineteen, so this gets its own
    // message instead of the one about the minimum.
    field.setText(QStringLiteral("99999999999999999999"));
    EXPECT_EQ(field.error(), AmountField::kTooLargeMessage);
    field.setAmount(1250000);
    EXPECT_EQ(field.text(), QStringLiteral("1\u202F250\u202F000"));
    EXPECT_EQ(field.amount(), 1250000) << "what the field writes, it reads back";
    // Setting no amount empties the text, the reverse of empty text reading as no amount.
    field.setAmount(std::nullopt);
    EXPECT_TRUE(field.text().isEmpty());
}

TEST(KitDecimalField, TakesAPointOrACommaWithinItsDecimalsAndRange) {
    DecimalField field(QStringLiteral("Température (°C)"));
    field.setDecimals(1);
    field.setRange(30, 45);
    // "38.55" has one decimal too many for the setting above, and "50" parses but lies outside 30
    // to 45. "3 8" fails, so unlike in the amount field a space is not accepted between digits.
    const struct {
        const char* typed;
        std::optional<double> value;
    } cases[] = {
        {"38.5", 38.5}, {"38,5", 38.5}, {"37", 37.0}, {"", std::nullopt},
        {"38.55", std::nullopt}, {"3 8", std::nullopt}, {"abc", std::nullopt},
        {"-38", std::nullopt}, {"50", std::nullopt}, {"38.5.1", std::nullopt},
    };
    for (const auto& c : cases) {
        field.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(field.value(), c.value) << c.typed;
        // !*c.typed is true for the empty string, the one case with no value and no error. For
        // "abc" both sides of the || are false, so an error must be present.
        EXPECT_EQ(field.error().isEmpty(), c.value.has_value() || !*c.typed) << c.typed;
    }
    field.setText(QStringLiteral("38.55"));
    EXPECT_EQ(field.error(), QStringLiteral("Au plus 1 chiffre après la virgule."));
    field.setText(QStringLiteral("50"));
    EXPECT_EQ(field.error(), QStringLiteral("Saisissez une valeur entre 30 et 45."));
    field.setValue(38.5);
    // The field writes a comma whatever separator was typed before, and must be able to read its
    // own output.
    EXPECT_EQ(field.text(), QStringLiteral("38,5"));
    EXPECT_EQ(field.value(), 38.5);
}

TEST(KitNumberFields, AFormRowShowsTheFieldsOwnErrorOnSubmit) {
    Form form;
    auto* amount = new AmountField;
    amount->setMinimum(1);
    auto* temperature = new DecimalField;
    FormRow* amountRow = form.addRow(QStringLiteral("Montant (FCFA)"), amount, true);
    FormRow* temperatureRow = form.addRow(QStringLiteral("Température (°C)"), temperature);
    int submitted = 0;
    QObject::connect(&form, &Form::submitted, [&] { ++submitted; });
    amount->setText(QStringLiteral("15.000"));
    temperature->setText(QStringLiteral("trente-huit"));
    // The temperature row is optional, yet bad text in it must still show its error. Emptied
    // further down, it no longer stands in the way.
    EXPECT_FALSE(form.submit());
    EXPECT_EQ(amountRow->error(), QStringLiteral("Saisissez un montant entier d'au moins 1 FCFA."));
    EXPECT_EQ(temperatureRow->error(), DecimalField::kInvalidMessage);
    amount->setText(QStringLiteral("15 000"));
    temperature->clear();
    EXPECT_TRUE(form.submit());
    EXPECT_EQ(submitted, 1);
    // The form value is the text as typed, grouping space included; amount() is the way to get the
    // number.
    EXPECT_EQ(fieldValue(amount), QStringLiteral("15 000"));
}

TEST(KitTextArea, CountsTheTextAsTypedAgainstItsMinimum) {
    TextArea area(QStringLiteral("Motif *"), 4);
    EXPECT_TRUE(area.counter()->isHidden()) << "no minimum, no counter";
    area.setMinimumLength(10);
    EXPECT_FALSE(area.counter()->isHidden());
    EXPECT_EQ(area.counter()->text(), QStringLiteral("0 / 10 min"));
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.editor()->setFocus();
    QTest::keyClicks(area.editor(), QStringLiteral("  malade  "));
    // Two spaces, six letters and two spaces make 10, enough for the counter, while the trimmed
    // text is only 6 long.
    EXPECT_EQ(area.counter()->text(), QStringLiteral("10 / 10 min")) << "the length as typed";
    EXPECT_FALSE(area.isLongEnough()) << "checked on the trimmed text";
    QTest::keyClicks(area.editor(), QStringLiteral("depuis hier"));
    EXPECT_TRUE(area.isLongEnough());
    // The outer spaces go, but the two between the words stay. That leaves 6 + 2 + 11 = 19
    // characters, past the minimum of 10.
    EXPECT_EQ(fieldValue(&area), QStringLiteral("malade  depuis hier"));
    area.clear();
    EXPECT_EQ(area.counter()->text(), QStringLiteral("0 / 10 min"));
    // Tab leaves the text for the next field instead of writing a tab.
    EXPECT_TRUE(area.editor()->tabChangesFocus());
    EXPECT_EQ(area.editor()->accessibleName(), QStringLiteral("Motif *"));
}
