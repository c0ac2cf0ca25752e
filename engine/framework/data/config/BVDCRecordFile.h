// What the configuration records share about their files: reading a record file whole,
// writing one so that a crash leaves the old or the new file, replacing a file by its
// finished download in one step, the list text form and typed JSON member reads.
#pragma once

#include <cstdint>

#include "vi/com/util/json/VJson.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

enum class BVDCFileRead {
    kMissing,   // cannot be opened: the record keeps its empty or default state
    kTooShort,  // 0 or 1 byte: the file has been deleted
    kFailed,    // no memory, or a short read
    kRead,      // out holds the bytes followed by one zero byte (not counted in its size)
};

// Reads path whole into out.
BVDCFileRead BVDCReadRecordFile(const _tavin_vi::CVString& path, _tavin_vi::CVBuffer& out);

// Writes the bytes to a temporary beside path, syncs it and renames it over path, so that
// whatever happens path holds either its old or its new content. 1 on success; on failure
// path is untouched and the temporary removed.
int BVDCWriteFileAtomically(const _tavin_vi::CVString& path, const void* bytes, uint32_t length);

// The text in code page 0, with one zero byte after it when zeroByte is set, written as above.
int BVDCWriteRecordText(const _tavin_vi::CVString& path, const _tavin_vi::CVString& text, bool zeroByte);

// Moves source over target in one step: target is never missing on the way (a crash leaves
// the old target and the source, or the new target). 1 on success; 0 leaves both as they were.
int BVDCReplaceFile(const _tavin_vi::CVString& source, const _tavin_vi::CVString& target);

// The list form of the record files: "[\r\n", the items separated by ",\r\n", "\r\n" after
// the last, then "]"; an empty list is "[\r\n]".
_tavin_vi::CVString BVDCListText(const _tavin_vi::CVArray<_tavin_vi::CVString>& items);

// A parsed JSON text (zero-terminated, code page 0), freed with its scope.
class CBVDCJsonTree {
public:
    explicit CBVDCJsonTree(const char* text);
    ~CBVDCJsonTree();
    CBVDCJsonTree(const CBVDCJsonTree&) = delete;
    CBVDCJsonTree& operator=(const CBVDCJsonTree&) = delete;
    // The root when the text parsed to an object, else null.
    _tavin_vi::VJson* Object() const;
    // The root when the text parsed to an array, else null.
    _tavin_vi::VJson* Array() const;

private:
    _tavin_vi::VJson* root_;
};

// Decimal text of a number, as the download URLs carry versions.
_tavin_vi::CVString BVDCDecimal(int64_t value);

// A JSON string of the text: quotes, backslashes and control characters escaped, so any
// name keeps a record file readable.
_tavin_vi::CVString BVDCJsonQuoted(const _tavin_vi::CVString& text);

// Typed member reads: true when the member (key matched ignoring case) has the JSON type.
// Numbers are taken as signed 32-bit, saturating; texts are code page 0.
bool BVDCJsonInt(_tavin_vi::VJson* object, const char* key, int32_t& out);
bool BVDCJsonText(_tavin_vi::VJson* object, const char* key, _tavin_vi::CVString& out);

// Reads a record file of the list form and hands every element that is an object to take:
// 1 when the file was read or is missing (nothing handed over); 0 for a file of 0 or 1 byte
// (deleted), a failed read or a text that is no list.
template <class Take>
int BVDCReadRecordList(const _tavin_vi::CVString& path, Take take) {
    _tavin_vi::CVBuffer file;
    switch (BVDCReadRecordFile(path, file)) {
        case BVDCFileRead::kMissing: return 1;
        case BVDCFileRead::kTooShort:
        case BVDCFileRead::kFailed: return 0;
        case BVDCFileRead::kRead: break;
    }
    const CBVDCJsonTree tree(reinterpret_cast<const char*>(file.GetData()));
    _tavin_vi::VJson* list = tree.Array();
    if (!list) return 0;
    for (_tavin_vi::VJson* item = list->child; item; item = item->next)
        if (item->type == _tavin_vi::VJson_Object) take(item);
    return 1;
}

}  // namespace _tavin_framework
