/*
 * Moves an old client's settings file into the system configuration and then deletes the file. A
 * file whose first header word equals the record magic and whose length is exactly the header plus
 * one record is read as a fixed binary record, each field copied from its byte offset as a table
 * lists it. Any other file is parsed as JSON, with table-driven plain members and hand-written
 * special ones. When either form is taken, firststart is forced to 0 and the configuration is
 * committed.
 */
#include "framework/data/sysconfig/LegacySettings.h"

#include <cstdint>
#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVFile;
using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// The binary form is exactly 64 + 252 = 316 bytes long; any other length goes to the JSON path.
constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kRecordBytes = 252;
constexpr uint32_t kRecordMagic = 1010;

// The binary record's fields, in the order the old client's values are written.
enum class FieldKind { kInt, kUInt, kText };
struct RecordField {
    const char* key;
    uint32_t offset;
    FieldKind kind;
    uint32_t textBytes;
};
// Offsets count from the start of the record, after the header. Entries are not in offset order,
// and values reach the configuration in table order. cityname, at 152 with 100 bytes, ends exactly
// at the record's last byte.
constexpr RecordField kRecordFields[] = {
    {"locationType", 0, FieldKind::kInt, 0},   {"comNum", 4, FieldKind::kInt, 0},
    {"bund", 8, FieldKind::kInt, 0},           {"x", 12, FieldKind::kInt, 0},
    {"y", 16, FieldKind::kInt, 0},             {"level", 20, FieldKind::kInt, 0},
    {"cityid", 40, FieldKind::kInt, 0},        {"flaxsend", 44, FieldKind::kUInt, 0},
    {"flaxrecv", 48, FieldKind::kUInt, 0},     {"flaxsave", 52, FieldKind::kUInt, 0},
    {"flaxnowifi", 56, FieldKind::kUInt, 0},   {"month", 60, FieldKind::kUInt, 0},
    {"firststart", 64, FieldKind::kInt, 0},    {"appupdate", 68, FieldKind::kInt, 0},
    {"verno", 72, FieldKind::kText, 20},       {"comvermax", 92, FieldKind::kInt, 0},
    {"comvermid", 96, FieldKind::kInt, 0},     {"comvermin", 100, FieldKind::kInt, 0},
    {"trafficopen", 104, FieldKind::kInt, 0},  {"flsopen", 108, FieldKind::kInt, 0},
    {"favopen", 112, FieldKind::kInt, 0},      {"hotkeyopen", 116, FieldKind::kInt, 0},
    {"hotkeypos", 120, FieldKind::kInt, 0},    {"hotkeyclspos", 124, FieldKind::kInt, 0},
    {"albright", 128, FieldKind::kInt, 0},     {"exitstatus", 140, FieldKind::kInt, 0},
    {"cityname", 152, FieldKind::kText, 100},  {"rotation", 24, FieldKind::kInt, 0},
    {"overlook", 28, FieldKind::kInt, 0},      {"mapmode", 36, FieldKind::kInt, 0},
};
// Must be at least the largest textBytes in kRecordFields, because BoundedText copies into a
// buffer of this size plus one.
constexpr uint32_t kLongestText = 100;

// A zero-terminated text field that may fill its whole field without the terminator.
CVString BoundedText(const uint8_t* field, uint32_t size) {
    char text[kLongestText + 1];
    // The extra byte takes the terminator, so a field filled to its last byte still gives a
    // terminated string. A terminator earlier in the field ends the text there.
    std::memcpy(text, field, size);
    text[size] = '\0';
    return CVString(text);
}

void WriteRecord(IVSysConfigInterface& config, const uint8_t* record) {
    for (const RecordField& field : kRecordFields) {
        const CVString key(field.key);
        const uint8_t* at = record + field.offset;
        switch (field.kind) {
            // kInt reads the same four bytes as kUInt and reinterprets the bits as signed.
            case FieldKind::kInt: config.SetInt(key, int32_t(BVReadU32(at))); break;
            case FieldKind::kUInt: config.SetUInt(key, BVReadU32(at)); break;
            case FieldKind::kText: config.SetString(key, BoundedText(at, field.textBytes)); break;
        }
    }
}

// The plain members of the JSON form: written as a number or text, with a value for an
// absent member or nothing.
enum class JsonRule { kIntOr, kIntIfPresent, kUIntOr, kUIntIfPresent, kTextIfPresent };
struct JsonMember {
    const char* key;
    JsonRule rule;
    int absent;
};
// absent is what the configuration receives when an Or member is missing or not a number. The
// IfPresent rules leave the key untouched instead.
constexpr JsonMember kJsonMembers[] = {
    {"locationType", JsonRule::kIntOr, 2},
    {"comNum", JsonRule::kIntOr, 1},
    {"bund", JsonRule::kIntOr, 4800},
    {"mapmode", JsonRule::kIntOr, 0},
    {"cityid", JsonRule::kIntOr, 131},
    {"flaxsend", JsonRule::kUIntOr, 0},
    {"flaxrecv", JsonRule::kUIntOr, 0},
    {"flaxsave", JsonRule::kUIntOr, 0},
    {"flaxnowifi", JsonRule::kUIntOr, 0},
    {"month", JsonRule::kIntOr, 0},
    {"appupdate", JsonRule::kIntOr, 0},
    {"verno", JsonRule::kTextIfPresent, 0},
    {"comvermax", JsonRule::kIntOr, 0},
    {"comvermid", JsonRule::kIntOr, 0},
    {"comvermin", JsonRule::kIntOr, 0},
    {"trafficopen", JsonRule::kIntOr, 0},
    {"satefficopen", JsonRule::kIntOr, 0},
    {"favopen", JsonRule::kIntOr, 1},
    {"hotkeyopen", JsonRule::kIntOr, 0},
    {"hotkeypos", JsonRule::kIntOr, 0},
    {"hotkeyclspos", JsonRule::kIntOr, 0},
    {"albright", JsonRule::kIntOr, 0},
    {"exitstatus", JsonRule::kIntOr, 0},
    {"cityname", JsonRule::kTextIfPresent, 0},
    {"versioncheck", JsonRule::kTextIfPresent, 0},
    {"tutorial", JsonRule::kIntIfPresent, 0},
    {"guidepage", JsonRule::kIntIfPresent, 0},
    {"automatic3d", JsonRule::kIntIfPresent, 0},
    {"costalert", JsonRule::kIntIfPresent, 0},
    {"lastdelsatetime", JsonRule::kUIntIfPresent, 0},
    {"deleteoldofflinedata", JsonRule::kIntIfPresent, 0},
    {"offlineVersionTime", JsonRule::kUIntIfPresent, 0},
    {"lastOfflineTipTime", JsonRule::kUIntIfPresent, 0},
    {"ResPackVersion", JsonRule::kIntIfPresent, 0},
    {"accountname", JsonRule::kTextIfPresent, 0},
    {"accountqemto", JsonRule::kTextIfPresent, 0},
    {"placetemplate", JsonRule::kIntIfPresent, 0},
    {"tipClickLoactionButton", JsonRule::kIntIfPresent, 0},
    {"mapitsroute", JsonRule::kIntOr, 1},
};

// A member of the given type, or null (absent or of another type).
VJson* Member(VJson* object, const char* key, unsigned type) {
    // A null object, such as a missing center, gives null for every key, so callers need no
    // separate check.
    VJson* node = object ? _tavin_vi::VJson_GetObjectItem(object, key) : nullptr;
    return node && node->type == type ? node : nullptr;
}

const VJson* NumberMember(VJson* object, const char* key) { return Member(object, key, _tavin_vi::VJson_Number); }

unsigned int UnsignedValue(const VJson& number) {
    // Written as !(v > 0) so that NaN, zero and negatives all give 0. Values from 4294967295 up
    // saturate, and fractions truncate, so 3.9 becomes 3.
    if (!(number.valuedouble > 0)) return 0;
    if (number.valuedouble >= 4294967295.0) return 4294967295u;
    return unsigned(number.valuedouble);
}

void WriteMember(IVSysConfigInterface& config, VJson* root, const JsonMember& member) {
    const CVString key(member.key);
    if (member.rule == JsonRule::kTextIfPresent) {
        if (const VJson* text = Member(root, member.key, _tavin_vi::VJson_String))
            config.SetString(key, CVString(text->valuestring));
        return;
    }
    const VJson* number = NumberMember(root, member.key);
    switch (member.rule) {
        // Signed members take valueint. kTextIfPresent was handled above, and its case below only
        // keeps the switch complete.
        case JsonRule::kIntOr: config.SetInt(key, number ? number->valueint : member.absent); break;
        case JsonRule::kIntIfPresent:
            if (number) config.SetInt(key, number->valueint);
            break;
        case JsonRule::kUIntOr: config.SetUInt(key, number ? UnsignedValue(*number) : unsigned(member.absent)); break;
        case JsonRule::kUIntIfPresent:
            if (number) config.SetUInt(key, UnsignedValue(*number));
            break;
        case JsonRule::kTextIfPresent: break;
    }
}

// The members the table cannot say: the centre, the scaled floats, the 3-D switch and the
// two fixed values.
void WriteSpecialMembers(IVSysConfigInterface& config, VJson* root) {
    // x and y come from the nested center object and are not written when it or either number is
    // missing.
    VJson* center = Member(root, "center", _tavin_vi::VJson_Object);
    for (const char* axis : {"x", "y"})
        if (const VJson* value = NumberMember(center, axis)) config.SetInt(CVString(axis), value->valueint);

    const VJson* accuracyMember = NumberMember(root, "floataccuracy");
    // A missing or zero floataccuracy becomes 1000, which also keeps the divisions below from
    // dividing by zero.
    const int accuracy = accuracyMember && accuracyMember->valueint != 0 ? accuracyMember->valueint : 1000;
    config.SetInt(CVString("floataccuracy"), accuracy);
    struct Scaled {
        const char* key;
        double absent;
    };
    for (const Scaled& scaled : {Scaled{"level", 4000}, Scaled{"rotation", 0}, Scaled{"overlook", 0}}) {
        const VJson* value = NumberMember(root, scaled.key);
        // Example: level 15000 with accuracy 1000 stores 15.0, and a missing level stores 4000 /
        // 1000 = 4.0.
        config.SetFloat(CVString(scaled.key), float((value ? value->valuedouble : scaled.absent) / accuracy));
    }

    config.SetInt(CVString("firststart"), 0);
    const VJson* hand3d = NumberMember(root, "hand3d");
    const VJson* automatic3d = NumberMember(root, "automatic3d");
    // hand3d is used when present. Otherwise the value is 1 exactly when automatic3d is present
    // and not 1, and 0 when automatic3d is absent or equals 1.
    config.SetInt(CVString("hand3d"), hand3d ? hand3d->valueint : automatic3d && automatic3d->valueint != 1 ? 1 : 0);
    config.SetInt(CVString("salepush"), 1);
}

// Reads the open file whole as JSON and writes its object; false (nothing written) when it
// is not a JSON object.
bool TakeOverJson(IVSysConfigInterface& config, CVFile& file) {
    const uint32_t length = file.GetLength();
    _tavin_vi::CVBuffer text;
    // length + 1 would wrap to zero for UINT32_MAX, so that length is refused before allocating.
    if (length == UINT32_MAX || !text.Allocate(length + 1)) return false;
    // The caller has already read the header, so the file is rewound to parse it from the start.
    file.SeekToBegin();
    if (file.Read(text.GetData(), length) != length) return false;
    // The terminator after the text lets the parser read the buffer as a C string.
    text.GetData()[length] = '\0';
    VJson* root = _tavin_vi::VJson_Parse(reinterpret_cast<const char*>(text.GetData()));
    // A parse that yields an array or a scalar is still deleted, writes nothing and counts as not
    // taken.
    const bool isObject = root && root->type == _tavin_vi::VJson_Object;
    if (isObject) {
        for (const JsonMember& member : kJsonMembers) WriteMember(config, root, member);
        WriteSpecialMembers(config, root);
    }
    if (root) _tavin_vi::VJson_Delete(root);
    return isObject;
}

}  // namespace

int TakeOverLegacySettings(IVSysConfigInterface& config, const CVString& path) {
    CVFile file;
    // A file that cannot be opened returns 0 before the removal below, so it stays on disk.
    if (!file.Open(path, _tavin_vi::kVFileRead)) return 0;
    uint8_t header[kHeaderBytes];
    uint8_t record[kRecordBytes];
    // The checks short-circuit, so the record is read only after the magic and the length match. A
    // file shorter than 64 bytes goes straight to the JSON path.
    const bool isRecord = file.Read(header, kHeaderBytes) == kHeaderBytes && BVReadU32(header) == kRecordMagic &&
                          file.GetLength() == kHeaderBytes + kRecordBytes &&
                          file.Read(record, kRecordBytes) == kRecordBytes;
    bool taken = isRecord;
    if (isRecord)
        WriteRecord(config, record);
    else
        taken = TakeOverJson(config, file);
    file.Close();
    if (taken) {
        // firststart is forced to 0 for both forms, overriding the value the binary record
        // carried.
        config.SetInt(CVString("firststart"), 0);
        config.Commit();
    }
    // An opened file is removed even when nothing was taken, for example after a failed JSON
    // parse, so a later call finds no file to open.
    CVFile::Remove(path);
    return taken ? 1 : 0;
}

}  // namespace _tavin_framework
