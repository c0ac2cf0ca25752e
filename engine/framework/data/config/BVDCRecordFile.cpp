/*
 * File and JSON helpers that the configuration records build on. Reads go through
 * BVDCReadRecordFile, which appends a zero byte so the parser can take the buffer as text;
 * BVDCReadRecordList walks the result. Writes go through BVDCWriteFileAtomically, which
 * BVDCWriteRecordText wraps after encoding, and downloads replace files through BVDCReplaceFile.
 * Both writing and replacing end by syncing the folder, so the rename itself is durable.
 * CBVDCJsonTree owns a parsed tree for one scope, and BVDCJsonInt and BVDCJsonText read typed
 * members from it.
 */
#include "framework/data/config/BVDCRecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vi/com/util/json/VJson.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVBuffer;
using _tavin_vi::CVFile;
using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// The path as zero-terminated UTF-8 with "\" read as "/", as the engine's files take it.
std::vector<char> Utf8Path(const CVString& path) {
    CVString slashed(path);
    slashed.Replace('\\', '/');
    // The first call only measures the length. When it reports nothing, the single zero byte gives
    // an empty string.
    const int bytes = _tavin_vi::CVCMMap::UnicodeToUtf8(slashed, nullptr, 0);
    std::vector<char> out(size_t(bytes > 0 ? bytes : 1), 0);
    if (bytes > 0) _tavin_vi::CVCMMap::UnicodeToUtf8(slashed, out.data(), bytes);
    return out;
}

bool WriteAll(int fd, const uint8_t* data, uint32_t length) {
    // A short write continues from where it stopped, and EINTR retries. Any other error fails the
    // whole write.
    for (uint32_t done = 0; done < length;) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) done += uint32_t(n);
        else if (n < 0 && errno != EINTR) return false;
    }
    return true;
}

// Makes a rename in the folder durable; a folder that cannot be opened is left as it is.
void SyncFolderOf(const std::vector<char>& path) {
    std::string folder(path.data());
    const size_t slash = folder.rfind('/');
    // Examples: "a/b.cfg" gives "a", "/b.cfg" gives "/", and "b.cfg" gives ".".
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

BVDCFileRead BVDCReadRecordFile(const CVString& path, CVBuffer& out) {
    CVFile file;
    // Any open failure counts as missing, so callers see an empty list rather than an error.
    if (!file.Open(path, _tavin_vi::kVFileRead)) return BVDCFileRead::kMissing;
    const uint32_t length = file.GetLength();
    // The file is closed before it is removed, so the next load finds it missing.
    if (length <= 1) {
        file.Close();
        CVFile::Remove(path);
        return BVDCFileRead::kTooShort;
    }
    // This is refused because length + 1 would wrap to 0.
    if (length == UINT32_MAX) return BVDCFileRead::kFailed;
    uint8_t* data = out.GetBuffer(length + 1);
    if (!data || file.Read(data, length) != length) return BVDCFileRead::kFailed;
    data[length] = 0;  // the JSON parser reads up to a zero byte
    // The size leaves out the terminator, so GetSize() equals the file length.
    out.SetSize(length);
    return BVDCFileRead::kRead;
}

int BVDCWriteFileAtomically(const CVString& path, const void* bytes, uint32_t length) {
    // Null bytes are allowed only with length 0, which writes an empty file.
    if (path.IsEmpty() || (!bytes && length)) return 0;
    const std::vector<char> target = Utf8Path(path);
    // The temporary sits beside the target, on the same file system, so that rename can replace
    // the target in one step.
    const std::vector<char> temporary = Utf8Path(path + ".writing");
    const int fd = ::open(temporary.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    // The data is synced before the rename, so the target is never a renamed but unwritten file.
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(bytes), length) && ::fsync(fd) == 0;
    // close runs even after a failed write, and a close error fails the write too.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.data(), target.data()) != 0) {
        // On any failure the temporary is removed and the target keeps its old content.
        std::remove(temporary.data());
        return 0;
    }
    SyncFolderOf(target);
    return 1;
}

int BVDCWriteRecordText(const CVString& path, const CVString& text, bool zeroByte) {
    const int bytes = _tavin_vi::CVCMMap::WideCharToMultiByte(0, text.GetBuffer(), text.GetLength(), nullptr);
    // One zero-filled byte beyond the encoding supplies the terminator. Example: "ab" encoded as 2
    // bytes writes 3 bytes with zeroByte and 2 bytes without.
    std::vector<char> encoded(size_t(bytes > 0 ? bytes : 0) + 1, 0);
    if (bytes > 0) _tavin_vi::CVCMMap::WideCharToMultiByte(0, text.GetBuffer(), text.GetLength(), encoded.data());
    return BVDCWriteFileAtomically(path, encoded.data(), uint32_t(encoded.size() - (zeroByte ? 0 : 1)));
}

int BVDCReplaceFile(const CVString& source, const CVString& target) {
    const std::vector<char> from = Utf8Path(source);
    const std::vector<char> to = Utf8Path(target);
    // On failure neither file is touched, and the folder is not synced.
    if (std::rename(from.data(), to.data()) != 0) return 0;
    SyncFolderOf(to);
    return 1;
}

CVString BVDCListText(const _tavin_vi::CVArray<CVString>& items) {
    CVString text("[\r\n");
    for (int i = 0; i < items.GetSize(); ++i) {
        text += items[i];
        // Example: items "a" and "b" give "[\r\na,\r\nb\r\n]".
        text += i + 1 < items.GetSize() ? ",\r\n" : "\r\n";
    }
    text += "]";
    return text;
}

// A null text gives no tree, so Object and Array both return null.
CBVDCJsonTree::CBVDCJsonTree(const char* text) : root_(text ? _tavin_vi::VJson_Parse(text) : nullptr) {}

CBVDCJsonTree::~CBVDCJsonTree() {
    if (root_) _tavin_vi::VJson_Delete(root_);
}

VJson* CBVDCJsonTree::Object() const { return root_ && root_->type == _tavin_vi::VJson_Object ? root_ : nullptr; }

VJson* CBVDCJsonTree::Array() const { return root_ && root_->type == _tavin_vi::VJson_Array ? root_ : nullptr; }

CVString BVDCDecimal(int64_t value) {
    char text[24];
    // Twenty-four bytes hold any 64-bit value: INT64_MIN is 20 characters plus the terminator.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return CVString(text);
}

CVString BVDCJsonQuoted(const CVString& text) {
    CVString out("\"");
    for (int i = 0; i < text.GetLength(); ++i) {
        // Units from 0x20 up, non-ASCII included, are copied unescaped.
        const unsigned short c = text.GetAt(i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    out += "\"";
    return out;
}

bool BVDCJsonInt(VJson* object, const char* key, int32_t& out) {
    // On any failure out is left untouched.
    VJson* item = object ? _tavin_vi::VJson_GetObjectItem(object, key) : nullptr;
    if (!item || item->type != _tavin_vi::VJson_Number) return false;
    out = item->valueint;
    return true;
}

bool BVDCJsonText(VJson* object, const char* key, CVString& out) {
    VJson* item = object ? _tavin_vi::VJson_GetObjectItem(object, key) : nullptr;
    // A string member with a null valuestring also fails.
    if (!item || item->type != _tavin_vi::VJson_String || !item->valuestring) return false;
    out = CVString(item->valuestring);
    return true;
}

}  // namespace _tavin_framework
