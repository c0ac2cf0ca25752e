/*
 * Builds the byte stream of a POST request and hands it out in slices. AddPostParam fills fields_;
 * AddPostFile and AddPostData fill parts_ and switch Content-Type to multipart. When bodyLength_
 * is still negative, the first GetDataLength runs LayOutBody, which fixes the bytes of every
 * segment and sets Content-Length. The stream is laid out in this order: the cached request line
 * and headers, then the field text, then each part's header block followed by its bytes, then the
 * closing line for a multipart body. ReadData walks the segments in that same order, so any offset
 * maps to the same byte that LayOutBody counted.
 */
#include "vi/com/http/VHttpPost.h"

#include <cstring>

#include "vi/com/http/VHttpText.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_vi {

// The Content-Type header and every delimiter line use this boundary. Delimiter lines put two
// dashes before it, and the closing line also adds two dashes after it.
const char kVHttpBoundary[] = "-----------------------------98684676334";

namespace {

// Views a UTF-16 literal as the unsigned short units that CVString::Format is called with here.
const unsigned short* Units(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// Returns null when the allocation fails, so every caller checks the result before using the copy.
char* CopyBytes(const void* data, uint32_t length) {
    char* copy = VNewArray<char>(length, V_FILE_LINE);
    if (copy) std::memcpy(copy, data, length);
    return copy;
}

}  // namespace

// method_ must be set before any request text is built, because BuildRequestText puts it first in
// the request line.
CVHttpPost::CVHttpPost() : parts_(10) { method_ = "POST"; }

// parts_ holds only raw Part pointers, so each Part is freed here by walking the map.
CVHttpPost::~CVHttpPost() {
    void* position = parts_.GetStartPosition();
    while (position) {
        CVString name;
        void* part = nullptr;
        parts_.GetNextAssoc(position, name, part);
        FreePart(static_cast<Part*>(part));
    }
    VDelete(bodyBytes_);
    VDelete(closingBytes_);
}

// Frees a part together with its data copy and its header bytes; a null part is ignored.
void CVHttpPost::FreePart(Part* part) {
    if (!part) return;
    VDelete(part->data);
    VDelete(part->headerBytes);
    VDelete(part);
}

// The name goes between double quotes in a Content-Disposition line, so a quote or a line break in
// it would end that line or the header early.
bool CVHttpPost::IsPlainName(const CVString& name) {
    return !name.IsEmpty() && !V_HttpHasLineBreak(name) && name.Find(u'"') < 0;
}

// SetAt replaces an earlier value under the same name. The url-encoded type is set only while
// there are no parts and no Content-Type has been set; adding a part later overwrites it with the
// multipart type.
int CVHttpPost::AddPostParam(const CVString& name, const CVString& value) {
    if (!IsPlainName(name)) return 0;
    fields_.SetAt(name, value);
    CVString type;
    if (parts_.IsEmpty() && !GetHeader(CVString("Content-Type"), type))
        AddHeader(CVString("Content-Type"), CVString("application/x-www-form-urlencoded"));
    return 1;
}

// A name has at most one part: any earlier part under that name is removed and freed first. The
// caller must store or free the new empty part it gets back, which is null on exhaustion.
CVHttpPost::Part* CVHttpPost::TakePart(const CVString& name) {
    void* found = nullptr;
    if (parts_.Lookup(name, found)) {
        parts_.RemoveKey(name);
        FreePart(static_cast<Part*>(found));
    }
    return VNew<Part>(V_FILE_LINE);
}

// This runs on every part added, so it replaces any Content-Type the caller set.
void CVHttpPost::SetMultipartType() {
    AddHeader(CVString("Content-Type"), CVString("multipart/form-data; boundary=") + kVHttpBoundary);
}

// The file is opened here only to measure it; its content is read again in CopyFilePart each time
// the stream is read. The length taken here is the one Content-Length counts.
int CVHttpPost::AddPostFile(const CVString& name, const CVString& filePath, const CVString& contentType) {
    // contentType is written into the part's header block, so a line break in it is refused for
    // the same reason as in the name.
    if (!IsPlainName(name) || V_HttpHasLineBreak(contentType)) return 0;
    CVFile file;
    if (!file.Open(filePath, kVFileRead)) return 0;
    const uint32_t length = file.GetLength();
    file.Close();
    Part* part = TakePart(name);
    if (!part) return 0;
    part->length = length;
    part->filePath = filePath;
    part->contentType = contentType;
    parts_.SetAt(name, part);
    SetMultipartType();
    return 1;
}

// The bytes are copied, so the caller may free its buffer as soon as this returns.
int CVHttpPost::AddPostData(const CVString& name, const void* data, uint32_t length) {
    if (!IsPlainName(name)) return 0;
    Part* part = TakePart(name);
    if (!part) return 0;
    // On failure the new part is freed, and any earlier part of the same name is already gone.
    if (!data || length < 1 || !(part->data = CopyBytes(data, length))) {
        FreePart(part);
        return 0;
    }
    part->length = length;
    parts_.SetAt(name, part);
    SetMultipartType();
    return 1;
}

// Turns fields_ into text and each part into its header block, then totals the body. For example,
// a field "a" with value "1" in a multipart body becomes the two dashes and boundary, CRLF,
// Content-Disposition: form-data; name="a", an empty line, then 1.
void CVHttpPost::LayOutBody() {
    CVString body;
    void* position = fields_.GetStartPosition();
    // The layout is chosen by whether parts exist, not by the Content-Type header.
    const bool multipart = !parts_.IsEmpty();
    const CVString dashes = CVString("--") + kVHttpBoundary;
    while (position) {
        CVString name, value;
        fields_.GetNextAssoc(position, name, value);
        if (!multipart) {
            if (!body.IsEmpty()) body += "&";
            body += CVCMMap::UrlEncode(name) + "=" + CVCMMap::UrlEncode(value);
            continue;
        }
        // After the first field, a CRLF ends the previous value, so each delimiter starts on a
        // line of its own.
        if (!body.IsEmpty()) body += "\r\n";
        body += dashes + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    }
    bodyText_ = body;
    VDelete(bodyBytes_);
    bodyBytes_ = V_HttpTextBytes(bodyText_, &bodyBytesLength_);
    int64_t total = bodyBytesLength_;
    // Records whether any bytes come before the first part. With no fields, the first part's
    // delimiter opens the body without a leading CRLF.
    bool written = total > 0;
    position = parts_.GetStartPosition();
    while (position) {
        CVString name;
        void* found = nullptr;
        parts_.GetNextAssoc(position, name, found);
        Part* part = static_cast<Part*>(found);
        CVString header = written ? CVString("\r\n") : CVString();
        header += dashes + "\r\nContent-Disposition: form-data; name=\"" + name;
        if (part->data) {
            header += "\"\r\n\r\n";
        } else {
            CVString fileName = part->filePath;
            fileName.Replace(u'\\', u'/');
            // Keeps only the text after the last slash: "C:\dir\a.txt" becomes "a.txt". With no
            // slash, ReverseFind gives -1 and the whole path is kept.
            fileName = fileName.Right(fileName.GetLength() - fileName.ReverseFind(u'/') - 1);
            header += CVString("\"; filename=\"") + fileName + "\"\r\nContent-Type: " + part->contentType +
                      "\r\n\r\n";
        }
        part->header = header;
        VDelete(part->headerBytes);
        part->headerBytes = V_HttpTextBytes(header, &part->headerLength);
        // The total is summed in 64 bits and then clamped to INT32_MAX below.
        total += int64_t(part->headerLength) + part->length;
        written = true;
    }
    if (multipart) {
        VDelete(closingBytes_);
        // The closing line is CRLF, two dashes, the boundary and two more dashes. It exists only
        // for multipart, so a url-encoded body leaves closingBytes_ null.
        closingBytes_ = V_HttpTextBytes(CVString("\r\n") + dashes + "--", &closingLength_);
        total += closingLength_;
    }
    bodyLength_ = total > INT32_MAX ? INT32_MAX : int(total);
    CVString number;
    number.Format(Units(u"%d"), bodyLength_);
    // AddHeader drops the cached request text, so the next RequestBytes rebuilds it with this
    // Content-Length included.
    AddHeader(CVString("Content-Length"), number);
}

// Lays the body out first, so the header block measured next already carries Content-Length.
// Content-Length counts only the body, while this returns header bytes plus body.
int CVHttpPost::GetDataLength() {
    if (bodyLength_ < 0) LayOutBody();
    int length = 0;
    RequestBytes(&length);
    return bodyLength_ + length;
}

// Worked example: a segment at start 100 with length 50, read at offset 120 with size 100, gives
// from=20, skip=0, and 30 bytes into buffer[0..30). A segment at 150 with length 10 gives skip=30
// and 10 bytes into buffer[30..40). A segment ending before the offset, or starting past the
// buffer's end, gives 0, and so does a null segment.
int CVHttpPost::CopySegment(const char* bytes, int length, int start, int offset, char* buffer, int size) {
    // The part of [start, start + length) that falls in [offset, offset + size).
    const int from = offset > start ? offset - start : 0;
    if (!bytes || from >= length) return 0;
    const int skip = start > offset ? start - offset : 0;
    if (skip >= size) return 0;
    int count = length - from;
    if (count > size - skip) count = size - skip;
    std::memcpy(buffer + skip, bytes + from, size_t(count));
    return count;
}

// Uses the same window arithmetic as CopySegment, but reopens the file on every call and seeks to
// the part's first wanted byte. An open or seek failure gives -1, and Read's own count is
// returned, which may be short.
int CVHttpPost::CopyFilePart(const Part& part, int start, int offset, char* buffer, int size) {
    const int from = offset > start ? offset - start : 0;
    if (from >= int(part.length)) return 0;
    const int skip = start > offset ? start - offset : 0;
    if (skip >= size) return 0;
    int count = int(part.length) - from;
    if (count > size - skip) count = size - skip;
    CVFile file;
    if (!file.Open(part.filePath, kVFileRead) || file.Seek(from, 0) < 0) return -1;
    return int(file.Read(buffer + skip, uint32_t(count)));
}

// Each segment lands at its own skip inside buffer, so segments placed next to each other fill the
// buffer in stream order and copied sums their counts.
int CVHttpPost::ReadData(char* buffer, int offset, int size) {
    if (!buffer || offset < 0 || size < 1) return -1;
    const int total = GetDataLength();
    if (offset >= total) return 0;
    int headLength = 0;
    const char* head = RequestBytes(&headLength);
    int copied = CopySegment(head, headLength, 0, offset, buffer, size);
    int start = headLength;
    copied += CopySegment(bodyBytes_, bodyBytesLength_, start, offset, buffer, size);
    start += bodyBytesLength_;
    // Parts must be visited in the order LayOutBody counted them. Both walks iterate parts_ from
    // GetStartPosition.
    void* position = parts_.GetStartPosition();
    while (position) {
        CVString name;
        void* found = nullptr;
        parts_.GetNextAssoc(position, name, found);
        const Part& part = *static_cast<Part*>(found);
        copied += CopySegment(part.headerBytes, part.headerLength, start, offset, buffer, size);
        start += part.headerLength;
        const int got = part.data ? CopySegment(part.data, int(part.length), start, offset, buffer, size)
                                  : CopyFilePart(part, start, offset, buffer, size);
        if (got < 0) return -1;
        copied += got;
        start += int(part.length);
    }
    // For a url-encoded body closingBytes_ is null, so this adds nothing.
    copied += CopySegment(closingBytes_, closingLength_, start, offset, buffer, size);
    return copied;
}

// Copies the base state, the fields and the parts, but not the laid-out bytes. The clone's
// bodyLength_ is -1, so it lays itself out on its first GetDataLength, and that replaces the
// copied Content-Length header.
CVHttpRequestBase* CVHttpPost::Clone() const {
    CVHttpPost* copy = VNew<CVHttpPost>(V_FILE_LINE);
    if (!copy) return nullptr;
    CopyBaseTo(*copy);
    void* position = fields_.GetStartPosition();
    while (position) {
        CVString name, value;
        fields_.GetNextAssoc(position, name, value);
        copy->fields_.SetAt(name, value);
    }
    position = parts_.GetStartPosition();
    while (position) {
        CVString name;
        void* found = nullptr;
        parts_.GetNextAssoc(position, name, found);
        const Part& part = *static_cast<Part*>(found);
        Part* twin = VNew<Part>(V_FILE_LINE);
        if (!twin) continue;
        twin->length = part.length;
        twin->filePath = part.filePath;
        twin->contentType = part.contentType;
        // The data is duplicated, so the clone and the original each free their own array. A file
        // part shares only its path.
        if (part.data && !(twin->data = CopyBytes(part.data, part.length))) {
            FreePart(twin);
            continue;
        }
        copy->parts_.SetAt(name, twin);
    }
    return copy;
}

}  // namespace _tavin_vi
