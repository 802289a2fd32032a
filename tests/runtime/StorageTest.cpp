/*
 * Runs the key-value stores against real files in a temporary directory and checks what lies on
 * disk as well as what read() returns. Persistence is proved by opening a second store on the same
 * path, since the first could answer from memory. The file cases cover access rights, damaged
 * content that is set aside, and a failed save that is retried. A routing store laid over a file
 * store and a memory store then shows that credentials end up in the second and leave the first.
 */
#include "ui/runtime/FileKeyValueStore.h"
#include "ui/runtime/MemoryKeyValueStore.h"
#include "ui/runtime/SecretRoutingStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brevaro::runtime;

namespace {

// Each test gets a new directory. The brevaro folder below it is not created here, so a store
// opened on path() has to create it for its first save.
class FileStoreTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("brevaro/storage.json")); }
    QStringList entries() const {
        // Hidden and system entries are listed too, so a left-over temporary file whose name
        // starts with a dot would show up.
        return QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Puts the bytes in place without going through a store. Opening with WriteOnly truncates, so
    // longer earlier content leaves no tail, and the file is flushed and closed when f goes out of
    // scope, before a store reads it.
    void writeRaw(const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(FileStoreTest, ValuesSurviveANewInstanceAndRemovalToo) {
    {
        FileKeyValueStore store(path());
        EXPECT_EQ(store.read(QStringLiteral("oska_user")), std::nullopt);
        store.write(QStringLiteral("oska_user"), QStringLiteral("{\"nom\":\"Kouassi Aïcha\"}"));
        store.write(QStringLiteral("oska_device_id"), QStringLiteral("d-1"));
        store.write(QStringLiteral("empty"), QString());
        store.write(QStringLiteral("oska_device_id"), QStringLiteral("d-2"));
        store.write(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
        // Removing a key that does not exist must leave the other values alone.
        store.remove(QStringLiteral("never-there"));
    }
    FileKeyValueStore again(path());
    EXPECT_EQ(again.read(QStringLiteral("oska_user")), QStringLiteral("{\"nom\":\"Kouassi Aïcha\"}"));
    EXPECT_EQ(again.read(QStringLiteral("oska_device_id")), QStringLiteral("d-2"));
    // An empty text is a value, not an absence.
    EXPECT_EQ(again.read(QStringLiteral("empty")), QString());
    EXPECT_EQ(again.read(QStringLiteral("gone")), std::nullopt);
    // Keys come back sorted, not in writing order: oska_user was written first and is listed last.
    EXPECT_EQ(again.keys(), (QStringList{"empty", "oska_device_id", "oska_user"}));
    EXPECT_TRUE(again.setAsidePath().isEmpty());
}

TEST_F(FileStoreTest, FileIsOwnerOnlyAndNoTemporaryFileIsLeft) {
    FileKeyValueStore store(path());
    // Writes k0 to k19; with k3 removed afterwards, 19 entries remain for the count below.
    for (int i = 0; i < 20; ++i)
        store.write(QStringLiteral("k%1").arg(i), QStringLiteral("v%1").arg(i));
    store.remove(QStringLiteral("k3"));
    EXPECT_TRUE(store.lastSaveSucceeded());

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the nine permission
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("storage.json")});

    // The file is plain JSON text values.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(object.size(), 19);
    EXPECT_EQ(object.value(QStringLiteral("k7")).toString(), QStringLiteral("v7"));
}

TEST_F(FileStoreTest, WiderRightsOfAnExistingFileAreTightened) {
    writeRaw(R"({"a":"1"})");
    // These flags add up to 0644. The store below is not written to, so the rights have to be
    // tightened by opening or reading and not as a by-product of a save.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    FileKeyValueStore store(path());
    EXPECT_EQ(store.read(QStringLiteral("a")), QStringLiteral("1"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A damaged file may still hold a session: it is set aside private too.
    writeRaw(R"({"oska_auth_token": "12|secret")");
    // Rewriting an existing file keeps its mode, which is 0600 by now, so the wider rights have to
    // be set again.
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The text lacks its closing brace and is not valid JSON, which sends this store down the
    // set-aside path.
    FileKeyValueStore damaged(path());
    ASSERT_FALSE(damaged.setAsidePath().isEmpty());
    ASSERT_EQ(::stat(QFile::encodeName(damaged.setAsidePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileStoreTest, DamagedFileIsSetAsideAndAFreshStoreStarts) {
    // The fourth entry needs its explicit length: it starts with a zero byte, where a conversion
    // from a plain C string would stop and repeat the empty case. An empty file counts as damaged
    // too.
    const QList<QByteArray> damaged = {
        "{\"oska_auth_token\": \"abc\"", // cut short
        "[\"a\", \"b\"]",                // not an object
        "{\"a\": 12}",                   // a value that is not text
        QByteArray("\x00\xff\xfe garbage", 12),
        "",
    };
    // The name carries a second-precision stamp and an optional number. The loop can set several
    // files aside within one second, and the number is what keeps their names apart.
    const QRegularExpression stamp(QStringLiteral("^storage\\.json\\.damaged-\\d{8}T\\d{6}Z(-\\d+)?$"));
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeRaw(bytes);
        FileKeyValueStore store(path());
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_FALSE(store.setAsidePath().isEmpty());
        EXPECT_TRUE(stamp.match(QFileInfo(store.setAsidePath()).fileName()).hasMatch())
            << store.setAsidePath().toStdString();
        // The damaged bytes are kept as they were.
        QFile aside(store.setAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
        // The damaged file was moved and not copied, so its old name is free for the fresh store.
        EXPECT_FALSE(QFileInfo::exists(path()));

        store.write(QStringLiteral("oska_device_id"), QStringLiteral("fresh"));
        EXPECT_EQ(FileKeyValueStore(path()).read(QStringLiteral("oska_device_id")), QStringLiteral("fresh"));
        // Removes the fresh file but leaves those set aside, which pile up for the count after the
        // loop.
        QFile::remove(path());
    }
    // Each damaged file got its own name, none was overwritten.
    QStringList aside = entries().filter(QStringLiteral(".damaged-"));
    EXPECT_EQ(aside.size(), damaged.size());
}

TEST_F(FileStoreTest, UnwritablePlaceKeepsValuesInMemoryAndReportsIt) {
    // A file where the folder should be: no rights can make that writable,
    // not even those of root.
    const QString blocker = m_dir.filePath(QStringLiteral("blocked"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FileKeyValueStore store(blocker + QStringLiteral("/storage.json"));
    store.write(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_FALSE(store.lastSaveSucceeded());
    EXPECT_EQ(store.read(QStringLiteral("b")), QStringLiteral("2"));
    // Writing the same value again retries the save rather than skip it.
    QFile::remove(blocker);
    // With the blocking file gone, the store can create a folder of that name. The value is
    // unchanged, so a shortcut for equal values must not apply while the last save has failed.
    store.write(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_TRUE(store.lastSaveSucceeded());
    EXPECT_EQ(FileKeyValueStore(blocker + QStringLiteral("/storage.json")).read(QStringLiteral("b")),
              QStringLiteral("2"));
}

TEST(MemoryStore, ReadWriteRemove) {
    MemoryKeyValueStore store;
    store.write(QStringLiteral("inscription_wizard_v1"), QStringLiteral("{}"));
    store.write(QStringLiteral("x"), QStringLiteral("1"));
    store.remove(QStringLiteral("x"));
    EXPECT_EQ(store.read(QStringLiteral("inscription_wizard_v1")), QStringLiteral("{}"));
    EXPECT_EQ(store.read(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(store.keys(), QStringList{QStringLiteral("inscription_wizard_v1")});
}

TEST(SecretKeys, OnlyCredentialsAreSecret) {
    // The match is on the whole key and its case: an upper-case or longer variant is not secret,
    // and neither is the salt, although it sits next to the secret.
    const std::pair<const char*, bool> cases[] = {
        {"oska_auth_token", true},    {"oska_auth_local_secret", true}, {"oska_auth_local_salt", false},
        {"oska_user", false},         {"oska_device_id", false},        {"OSKA_AUTH_TOKEN", false},
        {"oska_auth_token_x", false},
    };
    for (const auto& [key, secret] : cases)
        EXPECT_EQ(isSecretKey(QString::fromLatin1(key)), secret) << key;
}

TEST_F(FileStoreTest, SecretsNeverReachThePlainFile) {
    FileKeyValueStore plain(path());
    MemoryKeyValueStore secrets;
    // An earlier build left the token in the file.
    plain.write(QStringLiteral("oska_auth_token"), QStringLiteral("tok-old"));
    SecretRoutingStore store(plain, secrets);

    // Nothing has been written through the routing store yet, so the old token that the next line
    // finds among the secrets was moved there from the file.
    EXPECT_EQ(store.read(QStringLiteral("oska_auth_token")), QStringLiteral("tok-old"));
    EXPECT_EQ(secrets.read(QStringLiteral("oska_auth_token")), QStringLiteral("tok-old"));
    store.write(QStringLiteral("oska_auth_local_secret"), QStringLiteral("s3cret"));
    store.write(QStringLiteral("oska_auth_local_salt"), QStringLiteral("salt"));
    store.write(QStringLiteral("oska_auth_token"), QStringLiteral("tok-new"));
    EXPECT_EQ(store.read(QStringLiteral("oska_auth_token")), QStringLiteral("tok-new"));
    EXPECT_EQ(store.read(QStringLiteral("oska_auth_local_salt")), QStringLiteral("salt"));

    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray onDisk = f.readAll();
    // The prefix covers both tokens, so the old one must have been erased from the file and not
    // just hidden by the new one. The value s3cret is spelled unlike its key, so a key name cannot
    // be mistaken for it.
    EXPECT_FALSE(onDisk.contains("tok-")) << onDisk.toStdString();
    EXPECT_FALSE(onDisk.contains("s3cret")) << onDisk.toStdString();
    EXPECT_TRUE(onDisk.contains("salt"));

    store.remove(QStringLiteral("oska_auth_token"));
    EXPECT_EQ(store.read(QStringLiteral("oska_auth_token")), std::nullopt);
    // Asked of the inner store directly, since the routing store could report the key as absent
    // while the secret was still held.
    EXPECT_EQ(secrets.read(QStringLiteral("oska_auth_token")), std::nullopt);
}

} // namespace
