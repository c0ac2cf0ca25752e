#include "foundation/Url.h"

#include <cctype>

#include <gtest/gtest.h>

#include "foundation/PercentEscapes.h"

namespace foundation {
namespace {

struct ResolveCase { const char* reference; const char* want; };

// RFC 3986 section 5.4, base "http://a/b/c/d;p?q".
const ResolveCase kNormalExamples[] = {
    {"g:h", "g:h"},          {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},        {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},  {"./", "http://a/b/c/"},      {"..", "http://a/b/"},
    {"../", "http://a/b/"},  {"../g", "http://a/b/g"},     {"../..", "http://a/"},
    {"../../", "http://a/"}, {"../../g", "http://a/g"},
};

const ResolveCase kAbnormalExamples[] = {
    {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},       {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},  {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},   {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},          // strict parser
};

TEST(Url, ResolvesRfc3986Examples) {
    auto check = [](const auto& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.reference);
            const auto url = Url::resolve("http://a/b/c/d;p?q", c.reference);
            ASSERT_TRUE(url);
            EXPECT_EQ(url->text(), c.want);
        }
    };
    check(kNormalExamples);
    check(kAbnormalExamples);
}

TEST(Url, ResolvesAgainstBaseWithoutPathOrWithEmptyQuery) {
    EXPECT_EQ(Url::resolve("http://res.example.com", "page/1.xhtml")->text(),
              "http://res.example.com/page/1.xhtml");
    EXPECT_EQ(Url::resolve("http://a/b?", "")->text(), "http://a/b?");
    EXPECT_FALSE(Url::resolve("/relative/base", "g"));
    // Dot segments that leave a path starting with "//" under no authority: it must not
    // become one when the result is read back.
    for (const char* reference : {"..//g", "/.//g", "./..//g"}) {
        SCOPED_TRACE(reference);
        const auto resolved = Url::resolve("http:/pw?q=1", reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->text(), "http:/.//g");
        EXPECT_FALSE(Url::parse(resolved->text())->hasAuthority());
    }
}

TEST(Url, SplitsIntoParts) {
    const auto url = Url::parse("HTTPS://us%40er:p%3Ass@Example.com:8443/dir/file.tar.gz?a=1&b=%20#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "HTTPS");
    EXPECT_EQ(url->user(), "us@er");
    EXPECT_EQ(url->password(), "p:ss");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/dir/file.tar.gz");
    EXPECT_EQ(url->query(), "a=1&b=%20");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->pathExtension(), "gz");
    EXPECT_EQ(url->text(), "HTTPS://us%40er:p%3Ass@Example.com:8443/dir/file.tar.gz?a=1&b=%20#frag");

    const auto v6 = Url::parse("http://[::1]:80/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 80);

    const auto bare = Url::parse("http://host/.profile");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(bare->user(), "");
    EXPECT_EQ(bare->pathExtension(), "");
    EXPECT_FALSE(bare->hasQuery());
}

TEST(Url, RefusesTextThatIsNotAUrl) {
    for (const char* bad : {"http://a/b c", "http://a/%zz", "http://a/%4", "http://a:99999/",
                            "http://a:8x/", "http://a/\xE4\xB8\xAD", "http://a/{x}", "1http://a/",
                            "http://a/#x#y", "http://[::1/", "http://a/[x]", "http://a/\"q\""}) {
        EXPECT_FALSE(Url::parse(bad)) << bad;
    }
}

// Which characters each escape form leaves raw, over every ASCII character.
TEST(PercentEscapes, EscapeSetsMatchTheTwoForms) {
    const std::string urlLegalPunctuation = "!$&'()*+,-./:;=?@_~";
    const std::string formRawPunctuation = "-._";
    for (int c = 0; c < 128; ++c) {
        const char ch = static_cast<char>(c);
        const bool alnum = std::isalnum(c) != 0;
        const std::string one(1, ch);
        SCOPED_TRACE(c);
        const bool urlRaw = alnum || urlLegalPunctuation.find(ch) != std::string::npos;
        const bool formRaw = alnum || formRawPunctuation.find(ch) != std::string::npos;
        EXPECT_EQ(addPercentEscapes(one, EscapeSetKind::UrlIllegal) == one, urlRaw);
        EXPECT_EQ(addPercentEscapes(one, EscapeSetKind::FormComponent) == one, formRaw);
    }
}

TEST(PercentEscapes, EscapesQueriesAndFormValues) {
    struct Case { const char* text; EscapeSetKind kind; const char* want; };
    const Case cases[] = {
        {"mobile.json?call=954&token=t&json={\"content\":\"a b#c\"}", EscapeSetKind::UrlIllegal,
         "mobile.json?call=954&token=t&json=%7B%22content%22:%22a%20b%23c%22%7D"},
        {"50% <off> |x| \\ ^ `", EscapeSetKind::UrlIllegal, "50%25%20%3Coff%3E%20%7Cx%7C%20%5C%20%5E%20%60"},
        {"\xE4\xB8\xAD", EscapeSetKind::UrlIllegal, "%E4%B8%AD"},
        {"x y", EscapeSetKind::FormComponent, "x%20y"},
        {"a&b=c+d", EscapeSetKind::FormComponent, "a%26b%3Dc%2Bd"},
        {":/?#[]@!$&'()*+,;=~", EscapeSetKind::FormComponent,
         "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%7E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(addPercentEscapes(c.text, c.kind), c.want);
        EXPECT_EQ(removePercentEscapes(c.want), std::optional<std::string>(c.text));
    }
}

TEST(PercentEscapes, RefusesBrokenEscapes) {
    EXPECT_EQ(removePercentEscapes("a%2"), std::nullopt);
    EXPECT_EQ(removePercentEscapes("a%g0"), std::nullopt);
    EXPECT_EQ(removePercentEscapes("%FF"), std::nullopt);   // not UTF-8
    EXPECT_EQ(removePercentEscapes("a+b"), std::optional<std::string>("a+b"));
}

}  // namespace
}  // namespace foundation
