// The application shell's readers of what lies on disk or comes in text: the properties
// file's enciphered lines, the settings file miravel.conf, and the links, mentions and
// hashtags a label finds in a comment. Settings that are taken hold usable values, a value
// read from the properties file is UTF-8, and every part a label colours is a part of its
// text that it placed.
//
// Input: a byte that picks the reader (modulo 3: 0 the properties file, 1 miravel.conf, 2 a
// label's text), then the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/Log.h>
#include <foundation/Url.h>
#include <foundation/Utf.h>

#include "PickedReader.h"
#include "ScratchFolder.h"
#include "shell/AppSettings.h"
#include "shell/util/AESEncryptor.h"
#include "shell/util/PropertiesFileReading.h"
#include "shell/widgets/LinkifyLabel.h"
#include "ui/Compositor.h"
#include "ui/TextMeasurer.h"

namespace {

const std::string& home() {
    static const std::string folder = [] {
        foundation::log::setMinimumLevel(foundation::log::Level::Error);
        const std::string path = fuzzing::scratchFolder("shell_fuzz");
        foundation::AppFolders::setShared(path);
        return path;
    }();
    return folder;
}

void readProperties(std::string_view bytes) {
    home();
    const auto file = foundation::AppFolders::shared().caches() / shell::PropertiesFileReading::getFileName();
    (void)foundation::Files::createDirectories(file.parent_path());
    if (foundation::Files::writeFileAtomically(file, bytes)) std::abort();
    for (const char* key : {"kUUIdKey00x1", "loginusername"})
        if (const auto value = shell::PropertiesFileReading::readKey(key); value && !foundation::utf::isValidUtf8(*value))
            std::abort();
    // Every line's cipher text as a value key would read it.
    if (const auto value = shell::AESEncryptor::decryptBase64String(bytes, shell::PropertiesFileReading::secKey());
        value && !foundation::utf::isValidUtf8(*value))
        std::abort();
    shell::PropertiesFileReading::addKeyAndValue("fuzz", "值");
    if (shell::PropertiesFileReading::readKey("fuzz") != "值") std::abort();
}

void readSettings(std::string_view bytes) {
    if (foundation::Files::writeFileAtomically(std::filesystem::path(home()) / "miravel.conf", bytes)) std::abort();
    const shell::SettingsResult result = shell::readSettings({}, home());
    if (!result.settings) {
        if (result.error.empty()) std::abort();
        return;
    }
    const shell::AppSettings& settings = *result.settings;
    const auto content = foundation::Url::parse(settings.contentServerUrl);
    if (!content || !settings.contentServerUrl.ends_with("/")) std::abort();
    if (settings.screenSize.width < 100 || settings.screenSize.width > 2048 || settings.screenSize.height < 100 ||
        settings.screenSize.height > 2048)
        std::abort();
}

void findLinks(std::string_view bytes) {
    static const ui::ScopedTextMeasurer metrics{ui::TextMeasurer::fixed()};
    const std::string text = shell::LinkifyLabel::htmlToText(std::string(bytes));
    auto label = std::make_shared<shell::LinkifyLabel>(ui::Rect{0, 0, 200, 300});
    label->setFont(ui::Font::systemFont(10));
    label->setText(text);
    (void)ui::snapshotView(*label, 1);
    if (label->touchWords().size() != label->touchLocations().size()) std::abort();
    for (const std::string& word : label->touchWords())
        if (word.empty() || text.find(word) == std::string::npos) std::abort();
    (void)shell::LinkifyLabel::height(text, 200, ui::Font::systemFont(10), ui::LineBreakMode::WordWrap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::runPickedReader(data, size, {readProperties, readSettings, findLinks});
    return 0;
}
