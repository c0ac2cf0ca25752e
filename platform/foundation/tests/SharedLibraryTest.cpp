#include "foundation/SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>   // the types only: the test program does not link zlib

namespace foundation {
namespace {

TEST(SharedLibrary, BindsFunctionsThatWorkAsLinkedOnes) {
    SharedLibrary zlib("libz.so.1");
    ASSERT_TRUE(zlib.isOpen()) << zlib.error();
    decltype(&::crc32) checksum = nullptr;
    ASSERT_TRUE(zlib.bind(checksum, "crc32"));
    const char* digits = "123456789";
    EXPECT_EQ(checksum(0, reinterpret_cast<const Bytef*>(digits), 9), 0xCBF43926u);   // the CRC-32 check value
    EXPECT_EQ(zlib.error(), "");
}

TEST(SharedLibrary, SaysWhatIsMissing) {
    SharedLibrary zlib("libz.so.1");
    decltype(&::crc32) checksum = [](uLong, const Bytef*, uInt) -> uLong { return 0; };
    EXPECT_FALSE(zlib.bind(checksum, "crc_thirty_two"));
    EXPECT_EQ(checksum, nullptr);
    EXPECT_NE(zlib.error().find("crc_thirty_two"), std::string::npos) << zlib.error();

    SharedLibrary absent("libmiravel-absent.so.7");
    EXPECT_FALSE(absent.isOpen());
    EXPECT_NE(absent.error().find("libmiravel-absent.so.7"), std::string::npos) << absent.error();
    EXPECT_FALSE(absent.bind(checksum, "crc32"));
    EXPECT_EQ(checksum, nullptr);
}

}  // namespace
}  // namespace foundation
