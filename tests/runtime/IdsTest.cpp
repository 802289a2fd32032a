/*
 * Checks the three id helpers: random UUIDs by their form and uniqueness, hashes against known
 * digests, and the choice of JSON type for an id placed in a payload. The helpers are tested apart
 * from each other, with no state shared between the tests.
 */
#include "ui/runtime/Ids.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace brevaro::runtime;

namespace {

TEST(Ids, UuidsAreVersion4LowerCaseAndUnique) {
    // The third group must start with the version digit 4 and the fourth with 8, 9, a or b, which
    // mark the UUID variant. Upper-case digits do not match.
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = uuidV4();
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(Ids, Sha256OfKnownTexts) {
    const std::pair<QString, const char*> cases[] = {
        {QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QStringLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // "é" is two bytes in UTF-8 (c3 a9), not the one of Latin-1.
        {QStringLiteral("é"), "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"},
        {QStringLiteral("Élève à l’école"),
         "0e2130025874ce9d415fc4cb66f5791dd5e83ad74355faa06a282c424a02b333"},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(sha256Hex(text), QString::fromLatin1(hex)) << text.toStdString();
}

// A positive whole number becomes a JSON number, even when written 12.0. Zero, negative numbers,
// empty text and a plain word give no value at all. A fraction, or a number too long to be held
// exactly, stays text so that nothing is lost.
TEST(Ids, PayloadIdsAreNumbersForServerIdsTextForLocalOnesAndNothingForNoId) {
    const QString uuid = QStringLiteral("123e4567-e89b-42d3-a456-426614174000");
    const QString letterUuid = QStringLiteral("a23e4567-e89b-42d3-a456-426614174000");
    const QList<std::pair<QString, std::optional<QJsonValue>>> cases{
        {"12", QJsonValue(12)},
        {"12.0", QJsonValue(12)},
        {" 7 ", QJsonValue(7)},
        // Only its leading digits are numeric: read as 123 it would name another slot.
        {uuid, QJsonValue(uuid)},
        {letterUuid, QJsonValue(letterUuid)},
        {"12.5", QJsonValue("12.5")},
        {"99999999999999999999", QJsonValue("99999999999999999999")},
        {"journee", std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"0.0", std::nullopt},
        {"-4", std::nullopt},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(payloadId(id), expected) << id.toStdString();
}

} // namespace
