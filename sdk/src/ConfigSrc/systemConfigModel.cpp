/*
 * Keeps the SDK's configuration in one property list under Documents. A lazily made singleton
 * reads the whole file for each value and rewrites it whole through replaceFile on each write.
 */
#include "ConfigSrc/systemConfigModel.h"

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/Log.h>

#include "ConfigSrc/PropertyList.h"
#include "ToolsSrc/QXAppTools.h"

namespace sdk {
namespace {

using foundation::Files;

std::unique_ptr<systemConfigModel>& instance() {
    // A function-local static, so releaseInstance and getInstance share the one owner.
    static std::unique_ptr<systemConfigModel> model;
    return model;
}

void replaceFile(const std::filesystem::path& file, const PropertyDictionary& dictionary) {
    // A failed write is only logged, so callers never learn of it.
    if (auto error = Files::writeFileAtomically(file, WritePropertyList(dictionary)))
        foundation::log::warning("SDK configuration ", file.string(), " not written: ", error.message());
}

}  // namespace

systemConfigModel& systemConfigModel::getInstance() {
    if (!instance()) instance() = std::make_unique<systemConfigModel>(foundation::AppFolders::shared().documents());
    return *instance();
}

void systemConfigModel::releaseInstance() { instance().reset(); }

systemConfigModel::systemConfigModel(const std::filesystem::path& documents)
    : file_(documents / "tavinplist" / "config_tavinmapsdk.plist") {
    const std::filesystem::path folder = file_.parent_path();
    if (!Files::isDirectory(folder)) (void)Files::createDirectories(folder);
    // An existing file is kept as it is, and the folder is marked for no backup only when the file
    // is created here.
    if (Files::exists(file_)) return;
    setDefaultSettingConfig();
    QXAppTools::addSkipBackupAttributeToItemAtURL(folder.string());
}

float systemConfigModel::getStringValuebyKey(const std::string& key) const {
    const auto text = Files::readFile(file_);
    const auto dictionary = text ? ReadPropertyList(*text) : std::nullopt;
    if (!dictionary) return 0;
    const auto found = dictionary->find(key);
    // A missing key reads as 0, the same as a stored 0.
    return found == dictionary->end() ? 0 : PropertyFloatValue(found->second);
}

void systemConfigModel::setStringValue(const std::string& value, const std::string& key) {
    replaceFile(file_, {{key, value}});
}

void systemConfigModel::setDefaultSettingConfig() { replaceFile(file_, {{kResPackVersionKey, 0.0}}); }

}  // namespace sdk
