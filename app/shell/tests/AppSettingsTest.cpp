// The program's settings: the file in the home folder, the command line over it, and the
// mistakes that stop the start with a message.
#include "shell/AppSettings.h"

#include <foundation/Files.h>
#include <gtest/gtest.h>

#include <fstream>

namespace shell {
namespace {

// Each test gets a fresh home folder of its own, so a settings file written by one test is never
// read by another.
class AppSettingsTest : public ::testing::Test {
protected:
    // The random UUID in the folder name keeps repeated or parallel runs from sharing a folder,
    // and the folder exists before any test writes into it.
    AppSettingsTest() : home(std::filesystem::temp_directory_path() / ("shell-settings-" + foundation::Files::randomUuid())) {
        std::filesystem::create_directories(home);
    }
    ~AppSettingsTest() override {
        // remove_all is given an error_code so that a folder which cannot be removed does not
        // throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    // The stream replaces any earlier file and is closed at the end of the statement, so the whole
    // text is on disk before the next read.
    void writeSettingsFile(const std::string& text) { std::ofstream(home / "miravel.conf") << text; }
    // readSettings gets the test's folder as home; only a --home argument moves it elsewhere.
    SettingsResult read(std::vector<std::string> arguments) { return readSettings(arguments, home); }

    std::filesystem::path home;
};

TEST_F(AppSettingsTest, DefaultsServeThePhoneScreenAndTakeTheResourceServerFromTheContentServer) {
    const SettingsResult result = read({});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->home, home);
    // The content server address gains a trailing slash, and the resource server is taken from it
    // with the slash dropped.
    EXPECT_EQ(result.settings->contentServerUrl, "http://127.0.0.1:8080/");
    EXPECT_EQ(result.settings->resourceServerUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(result.settings->mapServerUrl, "http://127.0.0.1:8003");
    EXPECT_EQ(result.settings->screenSize.width, 320);
    EXPECT_EQ(result.settings->screenSize.height, 568);
    EXPECT_EQ(result.settings->windowScale, 0);   // the window picks the phone's 2x when the display has room
    EXPECT_FALSE(result.settings->headless);
}

TEST_F(AppSettingsTest, TheCommandLineWinsOverTheSettingsFile) {
    // Lines starting with '#' and empty lines are skipped by the reader.
    writeSettingsFile("# stand-in servers\n"
                      "content-server = http://127.0.0.1:5000/api\n"
                      "map-server = http://127.0.0.1:6000/\n"
                      "screen = 375x667\n"
                      "scale = 1\n"
                      "\n"
                      "default-token = abc\n");
    // Screen, scale and map server come from both places and the arguments win; content server and
    // token come only from the file.
    const SettingsResult result =
        read({"--screen", "414x736", "--scale", "2", "--tour", "/tmp/tour", "--map-server", "http://127.0.0.1:6001"});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->contentServerUrl, "http://127.0.0.1:5000/api/");
    // The file's map server had a trailing slash; the argument's has none and is kept as given.
    EXPECT_EQ(result.settings->mapServerUrl, "http://127.0.0.1:6001");
    EXPECT_EQ(result.settings->resourceServerUrl, "http://127.0.0.1:5000");
    EXPECT_EQ(result.settings->defaultToken, "abc");
    EXPECT_EQ(result.settings->screenSize.width, 414);
    EXPECT_EQ(result.settings->screenSize.height, 736);
    EXPECT_EQ(result.settings->windowScale, 2);
    EXPECT_TRUE(result.settings->headless);  // a tour runs without a window
    EXPECT_EQ(result.settings->tourFolder, std::filesystem::path("/tmp/tour"));
    // A desktop's fractional scale.
    EXPECT_EQ(read({"--scale", "1.5"}).settings->windowScale, 1.5);
}

TEST_F(AppSettingsTest, CipherKeysComeFromTheSettingsWithTheBuiltInOnesAsDefaults) {
    writeSettingsFile("cipher-value-key-format = A#b=c%@\n"
                      "cipher-line-key-piece = xyz\n");
    // The value-key format and line-key piece come from the file, the value-key piece from the
    // arguments, and the line-key format, set in neither, from a default PropertiesFileKeys.
    const SettingsResult result = read({"--cipher-value-key-piece", "p"});
    ASSERT_TRUE(result.settings) << result.error;
    const PropertiesFileKeys& keys = result.settings->cipherKeys;
    EXPECT_EQ(keys.valueKeyFormat, "A#b=c%@");   // '#' and '=' inside a value stay
    EXPECT_EQ(keys.valueKeyPiece, "p");
    EXPECT_EQ(keys.lineKeyFormat, PropertiesFileKeys().lineKeyFormat);
    EXPECT_EQ(keys.lineKeyPiece, "xyz");
}

TEST_F(AppSettingsTest, TheSettingsFileIsReadFromTheChosenHome) {
    const std::filesystem::path other = home / "other";
    std::filesystem::create_directories(other);
    std::ofstream(other / "miravel.conf") << "resource-server = https://res.example.org/\n";
    // --home moves both the reported home and the folder whose miravel.conf is read; the test's
    // own home has no file here.
    const SettingsResult result = read({"--home", other.string()});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->home, other);
    // The trailing slash of the file's address is dropped.
    EXPECT_EQ(result.settings->resourceServerUrl, "https://res.example.org");
}

TEST_F(AppSettingsTest, MistakesStopTheStartWithAMessage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* fileText;
        const char* errorPart;
    };
    // Each case pairs arguments and file text with a piece the error must contain. File errors
    // name the file and line, comment lines counted, so a bad line after a comment reads
    // "miravel.conf:2".
    const Case cases[] = {
        {{"--colour", "red"}, "", "unknown option --colour"},
        {{"--screen"}, "", "--screen needs a value"},
        {{"--screen", "375"}, "", "375"},
        {{"--screen", "375x66x7"}, "", "375x66x7"},
        {{"--screen", "50x568"}, "", "50x568"},
        {{"--content-server", "ftp://host/"}, "", "ftp://host/"},
        {{"--content-server", "mobile.json"}, "", "mobile.json"},
        {{"--map-server", "https://127.0.0.1:6000"}, "", "https://127.0.0.1:6000"},  // the engine speaks http
        {{"--headless"}, "", "--headless needs --tour"},
        {{"--scale", "5"}, "", "scale \"5\""},
        {{"--scale", "0.25"}, "", "scale \"0.25\""},
        {{"--scale", "1.5x"}, "", "scale \"1.5x\""},
        {{"--scale", "nan"}, "", "scale \"nan\""},
        {{}, "colour = red\n", "miravel.conf:1"},
        {{}, "# comment\nscreen 320x568\n", "miravel.conf:2"},
        {{}, "screen = wide\n", "wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorPart);
        // The file is rewritten on every pass, empty text included, so each case's error comes
        // from its own file or arguments, never from an earlier case's file.
        writeSettingsFile(c.fileText);
        const SettingsResult result = read(c.arguments);
        // Settings stay empty whenever an error is reported.
        EXPECT_FALSE(result.settings);
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace shell
