/*
 * Turns a parsed Description into output files. generate paints every draw once and packs the
 * three JSON lists and the painted images into ResPack.rs. It then builds one style file per
 * StyleFileDecl. writeFiles stores the results in a folder. The set of drawn image names is shared
 * state: generate fills it while painting, and each StyleFileBuilder checks image references
 * against it, so all painting finishes before any style is added. Errors found by generate set
 * error, mostly prefixed with a description line, and end the run with false.
 */
#include "packgen/Generator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Painter.h"

namespace packgen {

namespace {

// The folder of a style file's images, as the engine resolves names.
const char* const kImageFolders[] = {"MapRes/", "TrafficRes/", "SatelliteRes/", "MapRes/"};

// Copies the text's characters as raw bytes, with no terminator.
std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A JSON array of objects, each written by member(out, item).
template <class Item, class Members>
std::string jsonList(const std::vector<Item>& items, Members members) {
    std::ostringstream out;
    out << '[';
    for (size_t i = 0; i < items.size(); ++i) {
        // '{' before the first item and ',{' before the rest keep the items comma separated; an
        // empty list gives [].
        out << (i ? ",{" : "{");
        members(out, items[i]);
        out << '}';
    }
    out << ']';
    return out.str();
}

std::string listImages(const Description& d) {
    return jsonList(d.listImages, [](std::ostream& out, const ListImageDecl& i) {
        out << "\"id\":" << i.id << ",\"src\":\"" << i.src << '"';
    });
}

std::string listPoints(const Description& d) {
    return jsonList(d.listPoints, [](std::ostream& out, const ListPointDecl& p) {
        out << "\"id\":" << p.id << ",\"srcID\":" << p.image << ",\"width\":" << p.width << ",\"height\":" << p.height;
    });
}

std::string listLines(const Description& d) {
    return jsonList(d.listLines, [](std::ostream& out, const ListLineDecl& l) {
        // The int casts make each channel print as a number even when its type is a
        // character-sized integer.
        out << "\"id\":" << l.id << ",\"r\":" << int(l.rgb[0]) << ",\"g\":" << int(l.rgb[1])
            << ",\"b\":" << int(l.rgb[2])            << ",\"weight\":" << l.weight << ",\"endcap\":" << l.endcap << ",\"opacity\":" << l.opacity
            << ",\"startArrow\":" << l.startArrow << ",\"endArrow\":" << l.endArrow << ",\"dashstyle\":" << l.dashStyle;
    });
}

// Lays one style file out: keys in order of appearance, every style an entry at each of
// its levels.
class StyleFileBuilder {
public:
    // Starts the model with one mode whose level list has levelCount slots, and one record kind
    // per kRecordSizes entry, each given its record size.
    StyleFileBuilder(const StyleFileDecl& file, const std::set<std::string>& images)
        : file_(file), images_(images) {
        model_.format = file.format;
        model_.modes.resize(1);
        model_.modes[0].background = file.background;
        model_.modes[0].levels.resize(size_t(file.levelCount));
        model_.kinds.resize(kRecordSizes.size());
        for (size_t k = 0; k < kRecordSizes.size(); ++k) model_.kinds[k].recordSize = kRecordSizes[k];
    }

    bool add(const StyleDecl& style, std::string& error) {
        std::vector<uint16_t> keys;
        // In a file whose first style has text and a point, the text gets key 1 and the point key
        // 2; keys keep counting across later styles of the same file.
        if (style.text) keys.push_back(put(4, encodeRecord(next(), *style.text)));
        if (style.point && image(style.point->name, style.line, error))
            keys.push_back(put(0, encodeRecord(next(), 0, *style.point)));
        // A line style without a texture needs no drawn image.
        if (style.lineStyle && (style.lineStyle->texture.empty() || image(style.lineStyle->texture, style.line, error)))
            keys.push_back(put(1, encodeRecord(next(), *style.lineStyle)));
        if (style.icon && image(style.icon->name, style.line, error))
            keys.push_back(put(5, encodeRecord(next(), 5, *style.icon)));
        if (style.region) keys.push_back(put(2, encodeRecord(next(), *style.region)));
        if (style.building) keys.push_back(put(3, encodeRecord(next(), *style.building)));
        if (!error.empty()) return false;
        // Levels are numbered from 1, so level 1 lands in levels[0]; if minLevel exceeds maxLevel
        // the style gets no entry.
        for (int level = style.minLevel; level <= style.maxLevel; ++level)
            model_.modes[0].levels[size_t(level - 1)].push_back({style.id, keys});
        return true;
    }

    std::vector<uint8_t> write() const { return writeStyleFile(model_); }

private:
    // Pre-increments, so keys start at 1; encodeRecord receives the key before put stores the
    // record, and put returns that same lastKey_.
    uint16_t next() { return ++lastKey_; }
    uint16_t put(size_t kind, std::vector<uint8_t> record) {
        model_.kinds[kind].records.push_back(std::move(record));
        return lastKey_;
    }
    bool image(const std::string& name, int line, std::string& error) {
        // Example: name "shop" in a file with fileIndex 1 is looked up as "TrafficRes/shop.png".
        const std::string entry = kImageFolders[file_.fileIndex] + name + ".png";
        if (images_.count(entry)) return true;
        if (error.empty()) error = "line " + std::to_string(line) + ": no image \"" + entry + "\" is drawn";
        return false;
    }

    // References to the caller's declaration and image set; in generate both outlive the builder.
    const StyleFileDecl& file_;
    const std::set<std::string>& images_;
    StyleFileModel model_;
    uint16_t lastKey_ = 0;
};

}  // namespace

bool generate(const Description& description, std::vector<GeneratedFile>& files, std::string& error) {
    files.clear();
    // The three JSON lists come first in the pack, before any image.
    std::vector<PackEntry> entries = {{"point.sty", bytesOf(listPoints(description))},
                                      {"line.sty", bytesOf(listLines(description))},
                                      {"imgres.cfg", bytesOf(listImages(description))}};
    std::set<std::string> images;
    for (const DrawDecl& draw : description.draws) {
        std::vector<uint8_t> bytes;
        // The painter's message gets the draw's source line in front.
        if (!paintImage(draw, bytes, error)) {
            error = "line " + std::to_string(draw.line) + ": " + error;
            return false;
        }
        // One painting is stored under each of a draw's names; a name used by two draws is an
        // error.
        for (const std::string& name : draw.names) {
            if (!images.insert(name).second) {
                error = "line " + std::to_string(draw.line) + ": \"" + name + "\" is drawn twice";
                return false;
            }
            entries.push_back({name, bytes});
        }
    }
    // The pack is added before any style is checked, so if a style later fails, files still holds
    // the pack and the style files built so far.
    files.push_back({"ResPack.rs", writePack(description.pack, entries)});
    for (const StyleFileDecl& file : description.files) {
        StyleFileBuilder builder(file, images);
        for (const StyleDecl& style : file.styles)
            if (!builder.add(style, error)) return false;
        files.push_back({file.name, builder.write()});
    }
    return true;
}

// Writes each file as name.writing beside its target and renames it over the target only after the
// whole write succeeded, so a target is replaced only by a complete file. Stops at the first
// failure; files already written stay.
bool writeFiles(const std::vector<GeneratedFile>& files, const std::string& dir, std::string& error) {
    std::error_code failure;
    // A failure to create the folder shows up when the first file cannot be opened.
    std::filesystem::create_directories(dir, failure);
    for (const GeneratedFile& file : files) {
        const std::filesystem::path target = std::filesystem::path(dir) / file.name;
        const std::filesystem::path partial = target.string() + ".writing";
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        out.close();
        // out is tested after close, so a failed open, write or final flush all count.
        if (!out || std::rename(partial.c_str(), target.c_str()) != 0) {
            error = "cannot write " + target.string();
            return false;
        }
    }
    return true;
}

}  // namespace packgen
