#include "ui/Image.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "draw/ImageDecoders.h"
#include "draw/PixelCoverage.h"
#include "formats/HostilePngs.h"
#include "formats/PeakMemory.h"
#include "formats/PngChunks.h"
#include "ui/Context.h"

namespace ui {
namespace {

std::vector<uint8_t> bytesOf(const std::string& name) {
    std::ifstream in(std::string(MIRAVEL_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Image, DecodesPngAndJpegAndRefusesBrokenBytes) {
    const ImagePtr png = Image::fromBytes(bytesOf("red-4x2.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), (Size{4, 2}));
    const auto red = png->rgbaAt(3, 1);
    EXPECT_EQ(red.r, 226);
    EXPECT_EQ(red.g, 36);
    EXPECT_EQ(red.a, 255);
    const ImagePtr jpeg = Image::fromBytes(bytesOf("blue-8x8.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixelWidth(), 8);
    EXPECT_GT(jpeg->rgbaAt(4, 4).b, 240);
    EXPECT_LT(jpeg->rgbaAt(4, 4).r, 15);

    // All the pixels without the end marker are still the picture.
    auto withoutEnd = bytesOf("blue-8x8.jpg");
    withoutEnd.resize(withoutEnd.size() - 2);
    EXPECT_TRUE(Image::fromBytes(withoutEnd));

    // A JPEG whose scan data ends early is no picture, even where libjpeg could pad it with grey:
    // the headers of a 227x149 file without its scan, and a file cut two bytes into its scan.
    auto cutInScan = bytesOf("blue-8x8.jpg");
    cutInScan.resize(282);
    const std::vector<std::vector<uint8_t>> broken = {
        bytesOf("truncated-after-header.png"), bytesOf("header-claims-100000-squared.png"), {},
        {0x89, 'P', 'N', 'G'}, {0xFF, 0xD8, 0xFF}, {'G', 'I', 'F', '8'},
        bytesOf("cut-after-scan-header-227x149.jpg"), cutInScan};
    for (const auto& b : broken) EXPECT_FALSE(Image::fromBytes(b)) << b.size() << " bytes";
}

TEST(Image, AncillaryChunksAreNeitherAllocatedForNorKept) {
    // libpng allocated and zeroed what a text chunk before the image data claimed: 1.9 GB and
    // half a minute for a 142-byte file, for every picture of a page and every downloaded one.
    // The picture decodes whole whatever honest chunks it carries; claims past the data are
    // refused; a decode holds little at any time.
    for (const formats::testing::HostilePng& c : formats::testing::hostilePngs()) {
        SCOPED_TRACE(c.name);
        const auto peak = formats::testing::peakBytesDuring([&] {
            const ImagePtr image = Image::fromBytes(c.png);
            ASSERT_EQ(image != nullptr, c.whole);
            if (!image) return;
            EXPECT_EQ(image->size(), (Size{formats::testing::kPictureWidth, formats::testing::kPictureHeight}));
            EXPECT_EQ(image->rgbaAt(0, 0).r, 255);
        });
        EXPECT_LT(peak.value_or(0), formats::testing::kMostPeakBytes);
    }
}

TEST(Image, APictureOverItsPixelBoundIsDecodedSmallerAtItsSize) {
    // Red on the left half, green on the right: a PNG shrinks by a whole factor as it is read.
    const ImagePtr drawn = Image::render({300, 200}, 1, true, [](Context& c) {
        c.setFillColor(Color::redColor());
        c.fillRect({0, 0, 150, 200});
        c.setFillColor(Color::greenColor());
        c.fillRect({150, 0, 150, 200});
    });
    const std::vector<uint8_t> png = drawn->pngData();
    const ImagePtr whole = Image::fromBytes(png, 1, 60000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->pixelWidth(), 300);
    const ImagePtr shrunk = Image::fromBytes(png, 1, 10000);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->pixelWidth(), 100);
    EXPECT_LE(shrunk->pixelWidth() * shrunk->pixelHeight(), 10000);
    EXPECT_DOUBLE_EQ(shrunk->size().width, 300);
    EXPECT_NEAR(shrunk->size().height, 200, 1.5);
    EXPECT_EQ(shrunk->rgbaAt(10, 30).r, 255);
    EXPECT_EQ(shrunk->rgbaAt(90, 30).g, Image::fromBytes(png)->rgbaAt(290, 30).g);
    EXPECT_EQ(shrunk->rgbaAt(90, 30).r, 0);

    // A JPEG by eighths: 8x8 within 16 pixels is 4x4.
    const ImagePtr jpeg = Image::fromBytes(bytesOf("blue-8x8.jpg"), 1, 16);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixelWidth(), 4);
    EXPECT_EQ(jpeg->size(), (Size{8, 8}));
    EXPECT_GT(jpeg->rgbaAt(2, 2).b, 240);
    EXPECT_FALSE(Image::fromBytes(bytesOf("blue-8x8.jpg"), 1, 0));   // not even an eighth fits
}

TEST(Image, APictureShownSmallerComesAsSmallAsItIsShownAndNoSmaller) {
    const std::vector<uint8_t> png = Image::render({300, 200}, 1, true, [](Context& c) {
                                         c.setFillColor(Color::redColor());
                                         c.fillRect({0, 0, 300, 200});
                                     })->pngData();
    const std::vector<uint8_t> jpeg = bytesOf("blue-8x8.jpg");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t mostPixels;
        Size shown;
        int width, height;   // decoded
    };
    const Case cases[] = {
        {"PNG by the largest whole factor that covers the size shown", png, 1 << 20, {100, 50}, 100, 67},
        {"PNG shown larger than it is", png, 1 << 20, {301, 10}, 300, 200},
        {"PNG within its pixel bound even so", png, 10000, {300, 200}, 100, 67},
        {"JPEG by the smallest eighth that covers the size shown", jpeg, 1 << 20, {3, 3}, 3, 3},
        {"JPEG covering the longer side shown", jpeg, 1 << 20, {4, 2}, 4, 4},
        {"JPEG shown larger than it is", jpeg, 1 << 20, {9, 9}, 8, 8},
        {"interlaced PNG whole: it is not read row by row", bytesOf("interlaced-30x20.png"), 1 << 20, {3, 2}, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImagePtr image = Image::fromBytes(c.bytes, 1, c.mostPixels, c.shown);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_NEAR(image->size().width, image_decoders::pixelSizeOf(c.bytes)->width, 0.01);   // its size in points stays
        // What the web view charges before decoding is what decoding makes.
        const auto planned = image_decoders::decodedSizeOf(
            c.bytes, {c.mostPixels, image_decoders::PixelSize{uint32_t(c.shown.width), uint32_t(c.shown.height)}});
        ASSERT_TRUE(planned);
        EXPECT_EQ(int(planned->width), c.width);
        EXPECT_EQ(int(planned->height), c.height);
    }
}

// A PNG of 80 KB claiming 8192 x 8192 pixels decoded to 269 MB. A picture comes within what one
// picture may hold (4096 x 4096), and shown smaller it comes at the size shown; either way its
// size in points and its look stay, and the decode holds no more than it makes.
TEST(Image, APictureClaimingMoreThanOnePictureMayHoldComesWithinIt) {
    const std::vector<uint8_t> forged = formats::png_chunks::GreyPng(8192, 8192, 128);
    ASSERT_LT(forged.size(), size_t(100) << 10);
    const struct {
        const char* what;
        std::optional<Size> shown;
        int width;   // decoded, and as tall
        size_t mostPeakBytes;
    } cases[] = {
        {"shown at its size", std::nullopt, 4096, size_t(4096) * 4096 * 4 + (size_t(4) << 20)},
        {"shown as a 200 x 150 thumbnail", Size{200, 150}, 200, size_t(4) << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImagePtr image;
        const auto peak = formats::testing::peakBytesDuring([&] { image = Image::fromBytes(forged, 1, UINT64_MAX, c.shown); });
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.width);
        EXPECT_NEAR(image->size().width, 8192, 1);
        EXPECT_EQ(image->rgbaAt(c.width / 2, c.width - 1).r, 128);
        EXPECT_LT(peak.value_or(0), c.mostPeakBytes);
    }
}

TEST(Image, CmykJpegsComeOutInRgb) {
    // Inks stored the Adobe way: red on the left half, blue on the right.
    const ImagePtr cmyk = Image::fromBytes(bytesOf("cmyk-adobe-red-left-blue-right.jpg"));
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->size(), (Size{16, 8}));
    struct Probe {
        int x;
        int r, g, b;
    };
    for (const Probe p : {Probe{2, 255, 0, 0}, Probe{13, 0, 0, 255}}) {
        SCOPED_TRACE(p.x);
        const auto pixel = cmyk->rgbaAt(p.x, 4);
        EXPECT_NEAR(pixel.r, p.r, 12);
        EXPECT_NEAR(pixel.g, p.g, 12);
        EXPECT_NEAR(pixel.b, p.b, 12);
        EXPECT_EQ(pixel.a, 255);
    }
}

TEST(Image, NamedImagesComeFromResourceFoldersWithTheirScale) {
    Image::clearResourceFolders();
    EXPECT_FALSE(Image::named("red-4x2"));
    Image::addResourceFolder(MIRAVEL_FIXTURES);
    const ImagePtr red = Image::named("red-4x2");
    ASSERT_TRUE(red);
    EXPECT_EQ(Image::named("red-4x2.png"), Image::named("red-4x2.png"));  // cached
    const ImagePtr green = Image::named("half-green");
    ASSERT_TRUE(green);
    EXPECT_EQ(green->scale(), 2);
    EXPECT_EQ(green->size(), (Size{3, 2}));
    EXPECT_NEAR(green->rgbaAt(0, 0).a, 128, 1);
    for (const char* sameFile : {"half-green.png", "half-green@2x.png"}) {
        SCOPED_TRACE(sameFile);   // a name with its extension finds the @2x file too
        const ImagePtr found = Image::named(sameFile);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->scale(), 2);
        EXPECT_EQ(found->size(), (Size{3, 2}));
    }
    EXPECT_FALSE(Image::named("../fixtures/red-4x2"));  // names stay inside the folders
    EXPECT_FALSE(Image::named("missing"));
    Image::clearResourceFolders();
}

// A picture as large as a screen's is found again while a view holds it, and let go once
// nothing does; small icons stay found among the few names looked up last.
TEST(Image, NamedImagesNobodyHoldsAreNotKeptForEver) {
    char pattern[] = "/tmp/miravel-named-images.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::filesystem::path folder = pattern;
    const auto fill = [](Context& c) {
        c.setFillColor(Color::withRGB255(200, 40, 40));
        c.fillRect({0, 0, 640, 1136});
    };
    ASSERT_TRUE(Image::render({640, 1136}, 1, true, fill)->writePng(folder / "backdrop.png"));
    ASSERT_TRUE(Image::render({8, 8}, 1, true, fill)->writePng(folder / "icon.png"));
    Image::clearResourceFolders();
    Image::addResourceFolder(folder);

    ImagePtr backdrop = Image::named("backdrop");
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(Image::named("backdrop"), backdrop);  // held: the same pixels, not decoded again
    std::weak_ptr<const Image> lastBackdrop = backdrop;
    backdrop.reset();
    EXPECT_TRUE(lastBackdrop.expired());
    EXPECT_TRUE(Image::named("backdrop"));  // decoded again when asked for again

    std::weak_ptr<const Image> lastIcon = Image::named("icon");
    EXPECT_FALSE(lastIcon.expired());
    EXPECT_EQ(Image::named("icon"), lastIcon.lock());

    Image::clearResourceFolders();
    EXPECT_TRUE(lastIcon.expired());
    std::filesystem::remove_all(folder);
}

TEST(Image, DrawnImagesRoundTripThroughPng) {
    const ImagePtr drawn = Image::render({10, 10}, 2, false, [](Context& c) {
        c.setFillColor(Color::withRGB255(10, 200, 30));
        c.fillRect({0, 0, 5, 10});
    });
    ASSERT_EQ(drawn->pixelWidth(), 20);
    EXPECT_EQ(drawn->rgbaAt(15, 5).a, 0);  // not filled: transparent
    const ImagePtr back = Image::fromBytes(drawn->pngData());
    ASSERT_TRUE(back);
    const auto p = back->rgbaAt(2, 2);
    EXPECT_EQ(p.r, 10);
    EXPECT_EQ(p.g, 200);
    EXPECT_EQ(p.b, 30);
}

// A picture drawn again in place (a map or video frame into the picture the frame before was
// shown from) is shown with its new pixels at every size it is drawn at, its own and scaled as
// windows of other scales show it, and what it covers is worked out anew.
TEST(Image, APictureDrawnAgainInPlaceIsShownAnewAtEverySize) {
    const auto filled = [](Color colour, double width) {
        return [colour, width](Context& c) {
            c.setFillColor(colour);
            c.fillRect({0, 0, width, 10});
        };
    };
    ImagePtr picture;
    const auto shownAt = [&picture](double scale) {
        return Image::render({10, 10}, scale, false, [&](Context& c) { c.drawImage(*picture, {0, 0, 10, 10}); });
    };
    struct Seen {
        Image::Rgba left, right;
        bool rightTouched;
    };
    const auto seenAt = [&](double scale) {
        const ImagePtr shown = shownAt(scale);
        const int side = int(10 * scale);
        const auto coverage = picture->coverageAtPixelSize(side, side);
        const int right = side - 1, row = side / 2;
        return Seen{shown->rgbaAt(0, row), shown->rgbaAt(right, row),
                    coverage && (coverage->touched[size_t(row * coverage->words + right / 64)] >> (right % 64) & 1) != 0};
    };
    for (const double scale : {0.5, 1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        picture = Image::render({10, 10}, 2, false, filled(Color::withRGB255(200, 0, 0), 10));
        const Seen first = seenAt(scale);
        EXPECT_EQ(first.left.r, 200);
        EXPECT_EQ(first.right.r, 200);
        EXPECT_TRUE(first.rightTouched);

        const Image* inPlace = picture.get();
        picture = Image::render({10, 10}, 2, false, filled(Color::withRGB255(0, 200, 0), 5), std::move(picture));
        ASSERT_EQ(picture.get(), inPlace);
        const Seen again = seenAt(scale);
        EXPECT_EQ(again.left.g, 200);
        EXPECT_EQ(again.left.r, 0);
        EXPECT_EQ(again.right.a, 0);
        EXPECT_FALSE(again.rightTouched);
    }
}

}  // namespace ui
