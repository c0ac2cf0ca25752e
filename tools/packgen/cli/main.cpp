// packgen DESCRIPTION OUTDIR: writes ResPack.rs and the style files that the description
// names into OUTDIR.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "packgen/Generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: packgen DESCRIPTION OUTDIR\n");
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
    if (!packgen::parseDescription(text.str(), description, error) ||
        !packgen::generate(description, files, error) || !packgen::writeFiles(files, argv[2], error)) {
        std::fprintf(stderr, "packgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
