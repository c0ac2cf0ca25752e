// gzip reading with zlib: header parsing of our own, raw inflate, CRC-32 per member.
#include "vi/com/util/gzip/GZipHelper.h"

#include <zlib.h>

#include <cstring>

#include "vi/vos/VMem.h"

namespace _tavin_vi {

namespace {

constexpr unsigned int kGrowthStep = 1024;

// One call's state: the input block, the output buffer (capacity excludes the byte kept
// for the trailing zero) and the inflater.
class GZipReader {
public:
    GZipReader(const unsigned char* input, unsigned int length) : in_(input), inLength_(length) {}
    ~GZipReader() {
        if (inflating_) inflateEnd(&stream_);
        CVMem::Deallocate(out_);
    }

    bool Run() {
        if (!Reserve(1)) return false;
        if (!IsMemberStart()) return Append(in_, inLength_);  // not gzip: handed back as it is
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return false;
        inflating_ = true;
        do {
            if (!SkipHeader() || !InflateMember() || !CheckTrailer()) return false;
            if (inflateReset(&stream_) != Z_OK) return false;
        } while (IsMemberStart());
        // Bytes after the last member that do not start another one are ignored.
        return true;
    }

    void Hand(unsigned char** out, unsigned int* outLength) {
        out_[length_] = 0;
        *out = out_;
        *outLength = length_;
        out_ = nullptr;
    }

private:
    bool IsMemberStart() const {
        return inLength_ - offset_ >= 2 && in_[offset_] == 0x1F && in_[offset_ + 1] == 0x8B;
    }

    bool Take(unsigned int count) {
        if (inLength_ - offset_ < count) return false;
        offset_ += count;
        return true;
    }

    bool SkipText() {
        while (offset_ < inLength_)
            if (in_[offset_++] == 0) return true;
        return false;
    }

    // Magic, method 8, no reserved flag bits, then the optional extra field, name,
    // comment and header CRC (the low 16 bits of the CRC-32 of the header before it),
    // which must match as the member's CRC-32 must.
    bool SkipHeader() {
        const unsigned int start = offset_;
        if (inLength_ - offset_ < 10) return false;
        const unsigned char method = in_[offset_ + 2];
        const unsigned char flags = in_[offset_ + 3];
        if (method != Z_DEFLATED || (flags & 0xE0)) return false;
        offset_ += 10;
        if (flags & 0x04) {
            if (inLength_ - offset_ < 2) return false;
            const unsigned int extra = in_[offset_] | (in_[offset_ + 1] << 8);
            if (!Take(2 + extra)) return false;
        }
        if ((flags & 0x08) && !SkipText()) return false;
        if ((flags & 0x10) && !SkipText()) return false;
        if (!(flags & 0x02)) return true;
        if (inLength_ - offset_ < 2) return false;
        const unsigned long crc = crc32(0L, in_ + start, offset_ - start) & 0xFFFF;
        const unsigned int stored = in_[offset_] | (in_[offset_ + 1] << 8);
        offset_ += 2;
        return stored == crc;
    }

    bool InflateMember() {
        crc_ = crc32(0L, Z_NULL, 0);
        stream_.next_in = const_cast<unsigned char*>(in_ + offset_);
        stream_.avail_in = inLength_ - offset_;
        for (;;) {
            if (length_ == capacity_ && !Reserve(capacity_ + 1)) return false;
            unsigned char* const start = out_ + length_;
            stream_.next_out = start;
            stream_.avail_out = capacity_ - length_;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const unsigned int produced = unsigned(stream_.next_out - start);
            crc_ = crc32(crc_, start, produced);
            length_ += produced;
            if (status == Z_STREAM_END) break;
            // Out of input before the end of the stream, or damaged data.
            if (status != Z_OK && !(status == Z_BUF_ERROR && stream_.avail_out == 0)) return false;
        }
        offset_ = unsigned(stream_.next_in - in_);
        return true;
    }

    // CRC-32 of the member's output; the length word is not compared.
    bool CheckTrailer() {
        if (inLength_ - offset_ < 8) return false;
        const unsigned char* t = in_ + offset_;
        const unsigned long stored = t[0] | (t[1] << 8) | (t[2] << 16) | (unsigned long)(t[3]) << 24;
        offset_ += 8;
        return stored == crc_;
    }

    bool Append(const unsigned char* bytes, unsigned int count) {
        if (!Reserve(length_ + count)) return false;
        if (count) std::memcpy(out_ + length_, bytes, count);
        length_ += count;
        return true;
    }

    // Capacity for at least wanted bytes: whole steps of 1024, at least doubling so that
    // large outputs cost linear time.
    bool Reserve(unsigned long long wanted) {
        if (wanted <= capacity_ && out_) return true;
        if (wanted > GZipHelper::kMaxOutput) return false;
        unsigned long long capacity = (wanted / kGrowthStep + 1) * kGrowthStep;
        if (capacity < 2ull * capacity_) capacity = 2ull * capacity_;
        if (capacity > GZipHelper::kMaxOutput) capacity = GZipHelper::kMaxOutput;
        auto* grown = static_cast<unsigned char*>(CVMem::Reallocate(out_, unsigned(capacity) + 1));
        if (!grown) return false;
        out_ = grown;
        capacity_ = unsigned(capacity);
        return true;
    }

    const unsigned char* in_;
    unsigned int inLength_;
    unsigned int offset_ = 0;
    unsigned char* out_ = nullptr;
    unsigned int length_ = 0;
    unsigned int capacity_ = 0;
    z_stream stream_ = {};
    bool inflating_ = false;
    unsigned long crc_ = 0;
};

}  // namespace

int GZipHelper::Decompress(const unsigned char* input, unsigned int inputLength, unsigned char** out,
                           unsigned int* outLength) {
    if (!input || inputLength == 0 || !out || !outLength) return 0;
    GZipReader reader(input, inputLength);
    if (!reader.Run()) return 0;
    reader.Hand(out, outLength);
    return 1;
}

}  // namespace _tavin_vi
