// Every fuzz program runs within the limits of MemoryLimits.h unless its command line says
// otherwise: libFuzzer reads its flags after this runs, and the last of a flag wins.
#include <string>
#include <vector>

#include "MemoryLimits.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::string rss = "-rss_limit_mb=" + std::to_string(fuzzing::kRssLimitMb);
    static std::string malloc = "-malloc_limit_mb=" + std::to_string(fuzzing::kMallocLimitMb);
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, {rss.data(), malloc.data()});
    *argc = int(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}
