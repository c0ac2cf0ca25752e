// Track files read a chunk at a time.
#include <cstring>

#include "TrackParser.h"

namespace location {

// Feeds the text as a single piece, then copies out every point the parser still holds; they stay
// in its deque as well.
Track parseWhole(TrackParser& parser, std::string_view text) {
    parser.feed(text);
    parser.finish();
    Track track;
    track.points.assign(parser.points().begin(), parser.points().end());
    track.error = parser.error();
    return track;
}

// When the file cannot be opened, the reader is ended at once, so next returns End with this
// error.
TrackReader::TrackReader(std::filesystem::path file) : path_(std::move(file)), file_(std::fopen(path_.c_str(), "rb")) {
    if (!file_) {
        error_ = "cannot read the track file " + path_.string();
        ended_ = true;
    }
}

TrackReader::~TrackReader() {
    if (file_) std::fclose(file_);
}

// Queued points come out before anything else, so points found before the end or before damage are
// still played after ended_ is set. The budget counts whole chunks: a budget of 0 returns Later
// without reading, and one of kChunkBytes reads a single chunk.
TrackReader::Step TrackReader::next(TrackPoint& point, size_t budget) {
    for (size_t read = 0;;) {
        if (parser_ && !parser_->points().empty()) {
            point = parser_->points().front();
            parser_->points().pop_front();
            return Step::Point;
        }
        if (ended_) return Step::End;
        if (read >= budget) return Step::Later;
        read += kChunkBytes;
        if (readChunk()) continue;
        // End of file or a read error: finish runs once and may add the last line's point, which
        // the loop hands out before End. A read error already in error_ is kept over the parser's.
        ended_ = true;
        if (!parser_) parser_ = makeNmeaParser();   // nothing but blank space: an empty log
        parser_->finish();
        if (error_.empty()) error_ = parser_->error();
    }
}

bool TrackReader::readChunk() {
    char chunk[kChunkBytes];
    const size_t count = std::fread(chunk, 1, sizeof chunk, file_);
    if (count == 0) {
        if (std::ferror(file_)) error_ = "cannot read the track file " + path_.string();
        return false;
    }
    std::string_view bytes(chunk, count);
    // skipped_ carries the byte order mark and leading blanks across chunks, so the GPX parser's
    // error positions count from the file's first byte.
    if (!parser_) {
        // The kind shows in the first byte that is not blank, after a byte order mark.
        if (skipped_ == 0 && bytes.starts_with("\xEF\xBB\xBF")) {
            bytes.remove_prefix(3);
            skipped_ = 3;
        }
        const size_t first = bytes.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) {
            skipped_ += bytes.size();
            return true;
        }
        skipped_ += first;
        bytes.remove_prefix(first);
        parser_ = bytes.front() == '<' ? makeGpxParser(skipped_) : makeNmeaParser();
    }
    parser_->feed(bytes);
    // The first damage stops further reading; points before it are still handed out.
    if (!parser_->error().empty() && error_.empty()) {
        error_ = parser_->error();   // damage: what came before it is still played
        ended_ = true;
    }
    return true;
}

}  // namespace location
