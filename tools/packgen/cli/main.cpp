// packgen DESCRIPTION OUTDIR [--city-records]: writes ResPack.rs and the style files that the
// description names into OUTDIR; with --city-records also the configuration records of the
// stand-in map server's city (directory, hot cities, version), as an application's bundle
// carries them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "packgen/Generator.h"

#if PACKGEN_CITY_RECORDS
#include "map_server/CityGenerator.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/MapServer.h"

namespace {

// The stand-in city's records with the versions the server announces unless told otherwise.
std::vector<packgen::GeneratedFile> cityRecords() {
    std::vector<packgen::GeneratedFile> files;
    for (const map_server::RecordFile& record :
         map_server::bundledRecords(map_server::CityGenerator(1), map_server::ServerVersions{}))
        files.push_back({record.name, std::vector<uint8_t>(record.bytes.begin(), record.bytes.end())});
    return files;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    const bool withRecords = argc == 4 && std::strcmp(argv[3], "--city-records") == 0;
    if (argc != 3 && !withRecords) {
        std::fprintf(stderr, "usage: packgen DESCRIPTION OUTDIR [--city-records]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "packgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    packgen::Description description;
    std::vector<packgen::GeneratedFile> files;
    std::string error;
    if (!packgen::parseDescription(text.str(), description, error) || !packgen::generate(description, files, error)) {
        std::fprintf(stderr, "packgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (withRecords) {
#if PACKGEN_CITY_RECORDS
        const std::vector<packgen::GeneratedFile> records = cityRecords();
        files.insert(files.end(), records.begin(), records.end());
#else
        std::fprintf(stderr, "packgen: built without the stand-in map server: no city records\n");
        return 2;
#endif
    }
    if (!packgen::writeFiles(files, argv[2], error)) {
        std::fprintf(stderr, "packgen: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
