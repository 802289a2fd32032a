// The web pages outside the API.

#include "tests/devserver/Fixture.h"

#include <QUrlQuery>

using namespace devserver;
using namespace devserver::test;

namespace {
QString bridge(const QString& token, const QString& returnUrl, const QString& target) {
    QUrlQuery q;
    q.addQueryItem("token", token);
    q.addQueryItem("return_url", QString::fromLatin1(QUrl::toPercentEncoding(returnUrl)));
    // A null target leaves the parameter out, while an empty but non-null text would still send it
    // without a value.
    if (!target.isNull())
        q.addQueryItem("target", QString::fromLatin1(QUrl::toPercentEncoding(target)));
    return "/desktop-bridge?" + q.toString(QUrl::FullyEncoded);
}
} // namespace

TEST_F(ServerTest, BridgePageNamesTheUserAndTheTargetAndLinksBack) {
    startServer(testOptions(m_dir.path(), 5));
    const HttpResult signIn = m_http->post(
        "/api/v1/auth/login", QJsonObject{{"login", "caissiere@demo.brevaro.test"}, {"password", kPassword}});
    const QJsonObject data = signIn.json().value("data").toObject();
    const QString token = data.value("token").toString();
    // The expected name is read from the sign-in answer, so the test does not depend on the demo
    // account's actual first name.
    const QString name = data.value("user").toObject().value("prenom").toString();

    const HttpResult page = m_http->get(bridge(token, "brevaro://app/finances", "/today"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    const QString html = QString::fromUtf8(page.body);
    EXPECT_TRUE(html.contains(name));
    EXPECT_TRUE(html.contains("/today"));
    EXPECT_TRUE(html.contains("href=\"brevaro://app/finances\""));

    // The target is optional: QString() is null, so bridge() leaves it out and the page is still
    // served.
    const HttpResult noTarget = m_http->get(bridge(token, "brevaro://app/", QString()));
    EXPECT_EQ(noTarget.status, 200);

    // Outside input is escaped, and only safe return addresses become links.
    const HttpResult hostile =
        m_http->get(bridge(token, "javascript:alert(1)", "/<script>alert(1)</script>"));
    // The page is still served in this case: the target is shown without becoming markup, and the
    // return address is dropped from the page.
    EXPECT_EQ(hostile.status, 200);
    EXPECT_FALSE(hostile.body.contains("<script>"));
    EXPECT_FALSE(hostile.body.contains("javascript:"));

    // An unknown token gets 401, but as an HTML page, since a person reads it in a browser. It
    // must not contain the user's name.
    const HttpResult bad = m_http->get(bridge("jeton-inconnu", "brevaro://app/finances", "/today"));
    EXPECT_EQ(bad.status, 401);
    EXPECT_TRUE(bad.contentType.startsWith("text/html"));
    EXPECT_TRUE(bad.body.contains("Session invalide"));
    EXPECT_FALSE(bad.body.contains(name.toUtf8()));
}

TEST_F(ServerTest, DownloadAndLegalPagesAreFrenchHtml) {
    startServer(testOptions(m_dir.path(), 5));
    // These pages are requested without signing in.
    for (const char* path : {"/telecharger/mac", "/telecharger/windows", "/confidentialite",
                             "/conditions-utilisation", "/supprimer-compte"}) {
        const HttpResult r = m_http->get(path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_TRUE(r.contentType.startsWith("text/html")) << path;
        EXPECT_TRUE(r.body.contains("lang=\"fr\"")) << path;
    }
    EXPECT_TRUE(m_http->get("/telecharger/mac").body.contains("macOS"));
    EXPECT_EQ(m_http->get("/nulle-part").status, 404);
    // Under /api an unknown path is answered in JSON with a message, the form API clients read.
    EXPECT_EQ(m_http->get("/api/v1/nulle-part").json().value("message").toString(),
              QStringLiteral("Ressource introuvable."));
}
