/*
 * Tests how JsonRequest fills a path template's two %@ slots with a token and a JSON text,
 * percent-escaping both so that the query keeps its parameters. It also builds a POST request
 * against the content server's base URL without logging the values. The fixture swaps in per-test
 * user defaults, a base URL on a local port and a log sink that collects lines, and TearDown
 * restores them so later tests see the earlier settings. A last test checks that XmlRequest uses
 * its address unchanged with GET.
 */
#include "net/service/JsonRequest.h"

#include <gtest/gtest.h>

#include <foundation/Log.h>
#include <foundation/PercentEscapes.h>
#include <foundation/UserDefaults.h>

#include "TempDir.h"
#include "net/service/CommUtils.h"
#include "net/service/ContentServerSettings.h"
#include "net/service/XmlRequest.h"

namespace {

using foundation::Value;
using net::JsonRequest;

// Everything after "&json=" decoded, as the content server reads it.
std::string jsonParameterOf(const std::string& path) {
    // The value runs from just after the six characters of "&json=" to the end of the path. A text
    // that cannot be unescaped comes back as a placeholder, so the comparison fails visibly.
    const size_t at = path.find("&json=");
    return foundation::removePercentEscapes(path.substr(at + 6)).value_or("<undecodable>");
}

TEST(JsonRequest, QueryValuesSurviveReservedCharactersAndChinese) {
    const std::string text = "a#b+c&d=e f%g/h?i 中文";
    // The token and the JSON are escaped before they are substituted: + becomes %2B, # becomes %23
    // and { becomes %7B, so no reserved character in either value can end or split the query.
    const std::string path = JsonRequest::composePath("mobile.json?call=954&token=%@&json=%@", "t+k#n",
                                                      std::string("{\"content\":\"" + text + "\",\"id\":7}"));
    // The query keeps exactly its three parameters: nothing inside a value splits or ends it.
    EXPECT_EQ(path.find('#'), std::string::npos);
    EXPECT_EQ(path.find('+'), std::string::npos);
    EXPECT_EQ(path.find(' '), std::string::npos);
    EXPECT_TRUE(path.starts_with("mobile.json?call=954&token=t%2Bk%23n&json=%7B")) << path;
    EXPECT_EQ(jsonParameterOf(path), "{\"content\":\"" + text + "\",\"id\":7}");
    EXPECT_TRUE(foundation::Url::parse("http://h/" + path)) << "the path makes a valid URL";
}

TEST(JsonRequest, MissingDataTravelsAsNullInBrackets) {
    // Missing JSON is written as the literal (null) without escaping, and a doubled && already in
    // the template is kept as it is.
    EXPECT_EQ(JsonRequest::composePath("mobile.json?call=975&token=%@&json=%@", "tok", std::nullopt),
              "mobile.json?call=975&token=tok&json=(null)");
    EXPECT_EQ(JsonRequest::composePath("mobile.json?call=902&&token=%@&json=%@", "tok", std::string("{}")),
              "mobile.json?call=902&&token=tok&json=%7B%7D");
}

class JsonRequestBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary defaults, a base URL on port 9 and a collecting sink are installed, and
        // the previous base and sink are remembered so TearDown can put them back.
        net::CommUtils::setUserDefaults(defaults_);
        previousBase_ = net::ContentServerSettings::baseUrl();
        net::ContentServerSettings::setBaseUrl("http://127.0.0.1:9/api/");
        previousSink_ = foundation::log::setSink([this](foundation::log::Level, std::string_view line) {
            logged_ += std::string(line) + "\n";
        });
    }
    void TearDown() override {
        foundation::log::setSink(previousSink_);
        net::ContentServerSettings::setBaseUrl(previousBase_);
        net::CommUtils::setUserDefaults(foundation::UserDefaults::standard());
    }

    TempDir dir_;
    // Members are initialised in declaration order, so dir_ exists before the defaults file path
    // is built from it.
    foundation::UserDefaults defaults_{dir_ / "defaults.json"};
    foundation::log::Sink previousSink_;
    std::string previousBase_;
    std::string logged_;
};

TEST_F(JsonRequestBuild, PostsToTheBaseUrlWithTheTokenAndNeverLogsSecrets) {
    net::CommUtils::setUsertoken("secret-login-token");
    const Value data = Value::dictionary({{"userName", "zhangsan"}, {"password", "e14fcd72fc01736928c70c08a0328de5"}});
    // The request goes to the base URL plus the filled template and uses POST with everything in
    // the query. The log names the call number but contains neither the token nor any data value.
    const auto request = JsonRequest::initWithPath("mobile.json?call=990&token=%@&json=%@", data);
    ASSERT_TRUE(request->url());
    EXPECT_EQ(request->requestMethod(), "POST");
    EXPECT_TRUE(request->url()->text().starts_with("http://127.0.0.1:9/api/mobile.json?call=990&token=secret-login-token&json="));
    EXPECT_FALSE(request->postData()) << "no form field: everything travels in the query";

    EXPECT_NE(logged_.find("call=990"), std::string::npos) << logged_;
    EXPECT_EQ(logged_.find("secret-login-token"), std::string::npos) << logged_;
    EXPECT_EQ(logged_.find("e14fcd72fc01736928c70c08a0328de5"), std::string::npos) << logged_;
    EXPECT_EQ(logged_.find("zhangsan"), std::string::npos) << logged_;
}

TEST_F(JsonRequestBuild, UnusableBaseGivesARequestThatFailsInsteadOfNothing) {
    // A base that does not parse as a URL still yields a request object, only with no URL, so
    // callers get a request that fails rather than nothing.
    net::ContentServerSettings::setBaseUrl("not a url ");
    const auto request = JsonRequest::initWithPath("mobile.json?call=979&token=%@&json=%@", Value());
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->url());
}

TEST(XmlRequest, GetsTheAddressAsItStands) {
    // The query with & is kept as given: nothing is escaped or rebuilt.
    const auto request = net::XmlRequest::buildXmlRequest("http://127.0.0.1:9/res/book/3/index.xml?v=1&x=2");
    ASSERT_TRUE(request->url());
    EXPECT_EQ(request->url()->text(), "http://127.0.0.1:9/res/book/3/index.xml?v=1&x=2");
    EXPECT_EQ(request->requestMethod(), "GET");
}

}  // namespace
