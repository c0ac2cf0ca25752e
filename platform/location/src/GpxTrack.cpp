// GPX files into track points, through expat, which reads XML as it arrives.
#include <expat.h>

#include <array>
#include <cstring>

#include "TrackNumbers.h"
#include "TrackParser.h"

namespace location {
namespace {

// An element's start tag, a comment or any other single piece of markup may not run on
// longer than this: expat holds an unfinished one whole.
constexpr size_t kMostMarkupBytes = 1024 * 1024;
// A number or a time is short; a longer text is not one.
constexpr size_t kMostValueBytes = 256;

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The children of a track point that are read, in the order of `kValueNames`.
enum Value { kElevation, kTime, kCourse, kSpeed, kValueCount };
constexpr std::array<const char*, kValueCount> kValueNames = {"ele", "time", "course", "speed"};

// The path of elements down to a track point: gpx, trk, trkseg, trkpt.
constexpr std::array<const char*, 4> kPointPath = {"gpx", "trk", "trkseg", "trkpt"};

class GpxParser final : public TrackParser {
public:
    explicit GpxParser(size_t offset) : offset_(offset), parser_(XML_ParserCreate(nullptr)) {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &GpxParser::started, &GpxParser::ended);
        XML_SetCharacterDataHandler(parser_, &GpxParser::text);
        // Whatever else the document holds still shows that the parse moves on.
        XML_SetDefaultHandlerExpand(parser_, [](void* self, const XML_Char*, int) { heard(self); });
        XML_SetCommentHandler(parser_, [](void* self, const XML_Char*) { heard(self); });
        XML_SetProcessingInstructionHandler(parser_, [](void* self, const XML_Char*, const XML_Char*) { heard(self); });
    }
    ~GpxParser() override { XML_ParserFree(parser_); }
    GpxParser(const GpxParser&) = delete;
    GpxParser& operator=(const GpxParser&) = delete;

    void feed(std::string_view bytes) override {
        while (!bytes.empty() && error_.empty()) {
            // Pieces no larger than the bound, so an endless piece of markup is caught within it.
            const std::string_view piece = bytes.substr(0, kMostMarkupBytes / 4);
            bytes.remove_prefix(piece.size());
            parse(piece, false);
            quietBytes_ += piece.size();
            if (error_.empty() && quietBytes_ > kMostMarkupBytes)
                error_ = "the GPX file does not parse: markup longer than " + std::to_string(kMostMarkupBytes) +
                         " bytes at offset " + std::to_string(offset_ + XML_GetCurrentByteIndex(parser_));
        }
    }

    void finish() override {
        if (error_.empty()) parse({}, true);
        finishEmpty("the GPX file holds no track point with a valid position");
    }

private:
    void parse(std::string_view bytes, bool last) {
        if (XML_Parse(parser_, bytes.data(), int(bytes.size()), last) != XML_STATUS_ERROR || !error_.empty()) return;
        error_ = std::string("the GPX file does not parse: ") + XML_ErrorString(XML_GetErrorCode(parser_)) +
                 " at offset " + std::to_string(offset_ + XML_GetCurrentByteIndex(parser_));
    }

    static void heard(void* self) { static_cast<GpxParser*>(self)->quietBytes_ = 0; }

    static void started(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = *static_cast<GpxParser*>(data);
        self.quietBytes_ = 0;
        const size_t depth = self.depth_++;
        if (depth == 0 && std::strcmp(name, "gpx") != 0) {
            self.error_ = "the file is XML but not GPX (no gpx element)";
            XML_StopParser(self.parser_, XML_FALSE);
            return;
        }
        if (depth < kPointPath.size()) {
            // Inside the path so far, and one step further along it?
            if (depth != self.pathDepth_ || std::strcmp(name, kPointPath[depth]) != 0) return;
            if (++self.pathDepth_ == kPointPath.size()) self.beginPoint(attributes);
            return;
        }
        if (depth == kPointPath.size() && self.pathDepth_ == kPointPath.size()) {
            for (size_t i = 0; i < kValueCount; ++i)
                if (std::strcmp(name, kValueNames[i]) == 0 && !self.values_[i].seen) self.reading_ = int(i);
        }
    }

    static void ended(void* data, const XML_Char*) {
        auto& self = *static_cast<GpxParser*>(data);
        self.quietBytes_ = 0;
        const size_t depth = --self.depth_;
        if (depth == kPointPath.size()) {
            if (self.reading_ >= 0) self.values_[self.reading_].seen = true;
            self.reading_ = -1;
        }
        if (depth < kPointPath.size() && depth + 1 == self.pathDepth_) {
            if (self.pathDepth_ == kPointPath.size()) self.endPoint();
            self.pathDepth_ = depth;
        }
    }

    static void text(void* data, const XML_Char* bytes, int length) {
        auto& self = *static_cast<GpxParser*>(data);
        self.quietBytes_ = 0;
        // Only the text directly inside a value element.
        if (self.reading_ < 0 || self.depth_ != kPointPath.size() + 1) return;
        PointValue& value = self.values_[self.reading_];
        if (value.text.size() + size_t(length) > kMostValueBytes)
            value.tooLong = true;
        else
            value.text.append(bytes, size_t(length));
    }

    void beginPoint(const XML_Char** attributes) {
        pointLatitude_.reset();
        pointLongitude_.reset();
        for (auto& value : values_) value = {};
        for (size_t i = 0; attributes[i]; i += 2) {
            if (std::strcmp(attributes[i], "lat") == 0) pointLatitude_ = readNumber(trimmed(attributes[i + 1]));
            if (std::strcmp(attributes[i], "lon") == 0) pointLongitude_ = readNumber(trimmed(attributes[i + 1]));
        }
    }

    std::optional<std::string_view> valueText(Value which) const {
        const PointValue& value = values_[which];
        if (!value.seen || value.tooLong) return std::nullopt;
        return trimmed(value.text);
    }

    std::optional<double> number(Value which) const {
        const auto text = valueText(which);
        return text ? readNumber(*text) : std::nullopt;
    }

    void endPoint() {
        if (!pointLatitude_ || !pointLongitude_ || !isValidCoordinate(*pointLatitude_, *pointLongitude_)) return;
        TrackPoint point;
        point.coordinate = {*pointLatitude_, *pointLongitude_};
        point.altitude = number(kElevation);
        if (const auto time = valueText(kTime)) point.time = readDateTime(*time);
        if (auto course = number(kCourse); course && *course >= 0 && *course < 360) point.course = course;
        if (auto speed = number(kSpeed); speed && *speed >= 0) point.speed = speed;
        add(point);
    }

    struct PointValue {
        std::string text;
        bool seen = false;      // the element was closed: later ones of its name are not read
        bool tooLong = false;
    };

    const size_t offset_;
    XML_Parser parser_;
    size_t quietBytes_ = 0;   // fed since the parse last reported anything
    size_t depth_ = 0;        // elements open
    size_t pathDepth_ = 0;    // how many of them follow kPointPath
    int reading_ = -1;        // the value element open inside the point
    std::optional<double> pointLatitude_, pointLongitude_;
    std::array<PointValue, kValueCount> values_;
};

}  // namespace

std::unique_ptr<TrackParser> makeGpxParser(size_t offset) { return std::make_unique<GpxParser>(offset); }

Track parseGpxTrack(std::string_view text) {
    GpxParser parser(0);
    return parseWhole(parser, text);
}

}  // namespace location
