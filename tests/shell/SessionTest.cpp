/*
 * Checks what a session reads from its storage, how a password is turned into a local verifier and
 * checked again, and where secrets are kept. AuthSession reads the user and token from a key-value
 * storage; SessionStorage offers that same kind of storage but sends the token and the local
 * secret to a SecretStore when it has one. Most tests run in memory with a fake secret store that
 * can refuse writes. The last one talks to the machine's own keychain and accepts either outcome.
 */
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/shell/session/AuthSession.h"
#include "ui/shell/session/LocalCredential.h"
#include "ui/shell/session/SecretStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brevaro;
using namespace brevaro::shell;

TEST(AuthSessionUser, UnreadableRecordCountsAsNoUser) {
    runtime::MemoryKeyValueStore storage;
    AuthSession session(storage);
    EXPECT_FALSE(session.currentUser().has_value());
    // Three of these are valid JSON, "[1,2]", "42" and "null", but not objects, so parsing alone
    // is not enough to accept a record.
    for (const char* bad : {"", "{", "not json", "[1,2]", "42", "null"}) {
        SCOPED_TRACE(bad);
        // The session was created before this write, so it has to look at the storage on each call
        // rather than keep a user read at construction.
        storage.write(keys::user, QString::fromLatin1(bad));
        EXPECT_FALSE(session.currentUser().has_value());
        // Zero stands for "none" in the plain form, while the optional form must be empty, not an
        // optional holding zero.
        EXPECT_EQ(session.activeEtablissementId(), 0);
        EXPECT_FALSE(session.optionalEtablissementId().has_value());
    }
    storage.write(keys::user, QStringLiteral(R"({"prenom":"Awa","role":"secretaire"})"));
    ASSERT_TRUE(session.currentUser().has_value());
    EXPECT_EQ(session.currentUser()->value("prenom").toString(), QStringLiteral("Awa"));
}

TEST(AuthSessionUser, ActiveEtablissementTakesTheFirstPresentId) {
    struct Case {
        const char* user;
        qint64 expected; // 0: none
    };
    // The order is active_etablissement_id, then etablissement_id, then etablissement.id. A null
    // does not stop the search: in the fourth row it is passed over and the text "5" is read as
    // the number 5.
    const Case cases[] = {
        {R"({"active_etablissement_id":3,"etablissement_id":2,"etablissement":{"id":1}})", 3},
        {R"({"etablissement_id":2,"etablissement":{"id":1}})", 2},
        {R"({"etablissement":{"id":1,"nom":"Lycée"}})", 1},
        {R"({"active_etablissement_id":null,"etablissement_id":"5"})", 5},
        {R"({"etablissement":{"nom":"Sans id"}})", 0},
        {R"({})", 0},
    };
    runtime::MemoryKeyValueStore storage;
    AuthSession session(storage);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        storage.write(keys::user, QString::fromLatin1(c.user));
        EXPECT_EQ(session.activeEtablissementId(), c.expected);
        EXPECT_EQ(session.optionalEtablissementId().has_value(), c.expected != 0);
    }
}

// The user record, the salt and the local secret have to survive signing out, as the checks after
// it show. Clearing the whole storage instead would break this.
TEST(AuthSessionSignOut, DropsOnlyTheToken) {
    runtime::MemoryKeyValueStore storage;
    storage.write(keys::authToken, QStringLiteral("tok"));
    storage.write(keys::user, QStringLiteral(R"({"role":"directeur"})"));
    storage.write(keys::localSalt, QStringLiteral("salt"));
    storage.write(keys::localSecret, QStringLiteral(R"({"identifiant":"a","hash":"h"})"));
    AuthSession session(storage);
    EXPECT_TRUE(session.hasToken());
    // The spy must exist before signOut(), because it records only what is emitted after its
    // creation.
    QSignalSpy out(&session, &AuthSession::signedOut);

    session.signOut();

    EXPECT_EQ(out.count(), 1);
    EXPECT_FALSE(session.hasToken());
    EXPECT_FALSE(storage.contains(keys::authToken));
    EXPECT_TRUE(storage.contains(keys::user));
    EXPECT_TRUE(storage.contains(keys::localSalt));
    EXPECT_TRUE(storage.contains(keys::localSecret));
    // An empty token is no session.
    storage.write(keys::authToken, QString());
    // The key is present here, so hasToken() must look at the value and not just ask whether the
    // key exists.
    EXPECT_FALSE(session.hasToken());
}

TEST(LocalCredentialTest, VerifiesOnlyTheSameSaltIdentifierAndPassword) {
    // The lowest cost settings keep the repeated Argon2id derivations short. They suit tests only.
    const auto limits = PwhashLimits::minimum();
    // Outer blanks are trimmed and capitals lowered, so the same person typing the identifier
    // differently reaches the same verifier. The password gets no such treatment, as the checks
    // below show.
    const QString id = normaliseIdentifier(QStringLiteral("  Awa.Diop@Ecole.SN \t"));
    EXPECT_EQ(id, QStringLiteral("awa.diop@ecole.sn"));
    const auto verifier = deriveCredential("salt-1", id, "Secret 1 ", limits);
    // Fatal because the verifier is dereferenced from here on, and derivation can fail.
    ASSERT_TRUE(verifier.has_value());
    EXPECT_TRUE(verifier->startsWith("$argon2id$"));
    // Each derivation draws its own libsodium salt: no two verifiers alike.
    EXPECT_NE(*verifier, *deriveCredential("salt-1", id, "Secret 1 ", limits));

    // No limits are passed: an Argon2id string carries its own salt and cost settings. Verifiers
    // made under other limits can thus still be checked.
    EXPECT_TRUE(verifyCredential(*verifier, "salt-1", id, "Secret 1 "));
    EXPECT_FALSE(verifyCredential(*verifier, "salt-1", id, "Secret 1"));  // trailing blank matters
    EXPECT_FALSE(verifyCredential(*verifier, "salt-1", id, "secret 1 ")); // case matters
    EXPECT_FALSE(verifyCredential(*verifier, "salt-2", id, "Secret 1 ")); // another device salt
    EXPECT_FALSE(verifyCredential(*verifier, "salt-1", "other@ecole.sn", "Secret 1 "));
    // A plain digest (as an older build wrote) or a damaged string never matches.
    EXPECT_FALSE(verifyCredential(QString(64, QLatin1Char('a')), "salt-1", id, "Secret 1 "));
    // Cutting four characters leaves the prefix and settings readable but damages the hash at the
    // end, so a check of the prefix alone would not catch it.
    EXPECT_FALSE(verifyCredential(verifier->left(verifier->size() - 4), "salt-1", id, "Secret 1 "));
    EXPECT_FALSE(verifyCredential(QString(), "salt-1", id, "Secret 1 "));
}

TEST(LocalCredentialTest, StoredShapeRoundTrips) {
    // The hash is an arbitrary text here: storing and reading the pair does not check that it is a
    // real verifier.
    const QString json = credentialJson("awa", "$argon2id$x");
    const auto parsed = parseCredential(json);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->identifiant, QStringLiteral("awa"));
    EXPECT_EQ(parsed->hash, QStringLiteral("$argon2id$x"));
    // Both fields must be present and be strings. The number 1 as identifiant is refused, not
    // converted to "1".
    for (const char* bad : {"", "{", "[]", R"({"identifiant":"a"})", R"({"identifiant":1,"hash":"h"})"})
        EXPECT_FALSE(parseCredential(QString::fromLatin1(bad)).has_value()) << bad;
    // Taking an optional lets the result of a storage read be passed straight in, with a missing
    // key giving no credential.
    EXPECT_FALSE(parseCredential(std::nullopt).has_value());
}

namespace {

// A secret store in memory that can be made to refuse writes.
class FakeSecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override {
        // Counted before the lookup, so a read that finds nothing counts too.
        ++reads;
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    bool write(const QString& key, const QString& value) override {
        // Returns before touching the map, so a refused write leaves any earlier value in place,
        // as a real store that failed would.
        if (refuseWrites)
            return false;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString& key) override {
        values.remove(key);
        return true;
    }
    // Open to the tests, so they can see what the store really holds without going through
    // SessionStorage or raising the read count.
    QHash<QString, QString> values;
    bool refuseWrites = false;
    int reads = 0;
};

} // namespace

TEST(SessionStorageTest, SecretsGoToTheSecretStoreAndNeverToThePlainFile) {
    runtime::MemoryKeyValueStore plain;
    auto secrets = std::make_unique<FakeSecretStore>();
    // Kept before ownership moves into the storage, which leaves the unique_ptr empty. The pointer
    // is valid only as long as the storage lives.
    FakeSecretStore* store = secrets.get();
    SessionStorage storage(plain, std::move(secrets));

    // The key decides the destination: the token and local secret go to the secret store, the user
    // record and the salt to the plain storage.
    storage.write(keys::authToken, "tok-1");
    storage.write(keys::localSecret, R"({"identifiant":"a","hash":"$argon2id$"})");
    storage.write(keys::user, R"({"role":"directeur"})");
    storage.write(keys::localSalt, "salt");

    EXPECT_FALSE(plain.contains(keys::authToken));
    EXPECT_FALSE(plain.contains(keys::localSecret));
    EXPECT_EQ(store->values.value(keys::authToken), QStringLiteral("tok-1"));
    EXPECT_EQ(plain.read(keys::user), QStringLiteral(R"({"role":"directeur"})"));
    EXPECT_EQ(plain.read(keys::localSalt), QStringLiteral("salt"));

    // Every request reads the token: the store is asked once, then memory answers.
    const int before = store->reads;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(storage.read(keys::authToken), QStringLiteral("tok-1"));
    // Zero is allowed as well as one, since the earlier write may already have filled the copy in
    // memory.
    EXPECT_LE(store->reads - before, 1);

    storage.remove(keys::authToken);
    // Removal must clear the copy in memory too; dropping only the stored value would keep
    // answering with "tok-1".
    EXPECT_FALSE(storage.read(keys::authToken).has_value());
    EXPECT_FALSE(store->values.contains(keys::authToken));

    // A refused write leaves no value behind that would look stored.
    store->refuseWrites = true;
    // After a refusal the token is neither kept in memory nor written to the plain storage
    // instead. The read has to come back empty, so the loss shows now and not after a restart.
    storage.write(keys::authToken, "tok-2");
    EXPECT_FALSE(storage.read(keys::authToken).has_value());
    EXPECT_FALSE(plain.contains(keys::authToken));
}

TEST(SessionStorageTest, AValueLeftInThePlainFileMovesIntoTheSecretStore) {
    runtime::MemoryKeyValueStore plain;
    // Written straight to the plain storage before the session storage exists, as a token saved
    // without a secret store would be.
    plain.write(keys::authToken, "old-token");
    auto secrets = std::make_unique<FakeSecretStore>();
    FakeSecretStore* store = secrets.get();
    SessionStorage storage(plain, std::move(secrets));

    // By the time this read returns, the value has been handed over, stored in the secret store
    // and deleted from the plain storage. The caller notices nothing.
    EXPECT_EQ(storage.read(keys::authToken), QStringLiteral("old-token"));
    EXPECT_FALSE(plain.contains(keys::authToken));
    EXPECT_EQ(store->values.value(keys::authToken), QStringLiteral("old-token"));
}

TEST(SessionStorageTest, WithoutASecretStoreEverythingStaysInThePlainStorage) {
    runtime::MemoryKeyValueStore plain;
    // A null secret store is a valid argument and means plain storage for each key, secrets
    // included.
    SessionStorage storage(plain, nullptr);
    storage.write(keys::authToken, "tok");
    EXPECT_EQ(plain.read(keys::authToken), QStringLiteral("tok"));
    EXPECT_EQ(storage.read(keys::authToken), QStringLiteral("tok"));
    storage.remove(keys::authToken);
    EXPECT_FALSE(plain.contains(keys::authToken));
}

TEST(KeychainSecretStoreTest, AnswersOrGivesUpWithoutHanging) {
    // Its own service name, so a developer's real session is never touched.
    KeychainSecretStore store(1500, QStringLiteral("Brevaro Desktop Tests"));
    const QString key = QStringLiteral("brevaro_test_entry");
    // The result depends on the machine, so both branches carry their own checks and neither
    // outcome counts as a failure.
    if (store.probe()) {
        ASSERT_TRUE(store.write(key, "valeur"));
        EXPECT_EQ(store.read(key), QStringLiteral("valeur"));
        // Also clears the entry from the machine's real keychain, so a later run starts without
        // it.
        EXPECT_TRUE(store.remove(key));
        EXPECT_FALSE(store.read(key).has_value());
    } else {
        // No secret store on this machine (no session bus): every call ends
        // at once with nothing, and the session falls back to the plain file.
        EXPECT_FALSE(store.read(key).has_value());
        EXPECT_FALSE(store.write(key, "valeur"));
        runtime::MemoryKeyValueStore plain;
        auto storage = makeSessionStorage(plain, 1500);
        // The factory is expected to find the same lack of a store as the probe above and fall
        // back by itself.
        EXPECT_FALSE(storage->usesSecretStore());
        storage->write(keys::authToken, "tok");
        EXPECT_EQ(plain.read(keys::authToken), QStringLiteral("tok"));
    }
}
