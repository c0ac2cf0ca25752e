// The image view of every remote picture: shows the copy cached in the local image folder at
// once, or downloads the address, fades the picture in and keeps a PNG copy for next time. A
// downloaded picture is decoded off the main loop at no more than the size the view shows it,
// within what one picture may hold, and its copy holds that size: a copy smaller than a later
// view shows it (made for a smaller view, or at a lower screen scale) is shown at once, and the
// picture fetched again and shown sharp when it comes, its copy then made at the larger size.
// Only a 2xx answer is the picture: an error answer, whatever its body, fails a first fetch and
// leaves the copy shown and on disk as they were. Pictures are fetched through the web views'
// loader and take their turns with the web views' pictures (ui/PictureFetches.h): a few at once
// to each host, those in the window first, a floor under what each host's link brings.
// "offline://NAME" shows the file NAME of the local image folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/ImageView.h"
#include "ui/PictureFetches.h"
#include "ui/TableView.h"

namespace shell {

// Told once per load whether a picture came.
class ASYNCImageDelegate {
public:
    virtual ~ASYNCImageDelegate() = default;
    virtual void downloadResult(bool succeeded) = 0;
};

// Told once per load when a picture came, with the view's index path and image type.
class WeiBoImageDelegate {
public:
    virtual ~WeiBoImageDelegate() = default;
    virtual void downloadResult(const ui::IndexPath& indexPath, const ui::ImagePtr& image, int imageType) = 0;
};

// Main thread only. Delegates are held weakly and forgotten once told. A view has one download
// at a time: a new load cancels the one running, and destruction cancels it too.
class AsyncImageView : public ui::ImageView {
public:
    // The image type whose pictures also go into the shared ImageCache.
    static constexpr int kMemoryCachedImageType = 10;

    using ui::ImageView::ImageView;
    ~AsyncImageView() override;

    // The picture cached for an address; nullptr when there is none.
    static ui::ImagePtr getImage(const std::string& address);
    // Deletes the cached picture of an address, if there is one.
    static void deleteByPath(const std::string& address);
    // Writes the image as "kQuelmoUserPhoto.png" in the local image folder (replacing it) and
    // returns its path; empty for no image or a failed write.
    static std::string saveImage(const ui::ImagePtr& image);
    // The same under the name "N.png", N from 1 to 100000000 at random.
    static std::string saveImageRandomName(const ui::ImagePtr& image);
    // The name the picture of an address is cached under in the local image folder.
    static std::string cacheFileNameOf(const std::string& address);

    void loadFromUrl(const std::string& address);
    // Writes the image as PNG under the name in the local image folder; nothing without both, or
    // for a name that is not one plain file name.
    void saveImage(const ui::ImagePtr& image, const std::string& fileName);
    // The image in the local image folder under that name (also put in the ImageCache for the
    // memory-cached type); nullptr when there is none or the name is not one plain file name.
    ui::ImagePtr createImageFromFile(const std::string& fileName);
    bool isConcurrent() const { return true; }

    const ui::ImagePtr& defaultImage() const { return defaultImage_; }
    void setDefaultImage(ui::ImagePtr image) { defaultImage_ = std::move(image); }
    const std::string& saveUrl() const { return saveUrl_; }
    void setDownloadDelegate(std::weak_ptr<ASYNCImageDelegate> delegate) { downloadDelegate_ = std::move(delegate); }
    void setWeiBoImageDelegate(std::weak_ptr<WeiBoImageDelegate> delegate) { weiBoImageDelegate_ = std::move(delegate); }
    const ui::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(ui::IndexPath indexPath) { indexPath_ = indexPath; }
    int imageType() const { return imageType_; }
    void setImageType(int type) { imageType_ = type; }
    // The download in line or running now, if any.
    const std::shared_ptr<ui::PictureFetch>& imageConnection() const { return imageConnection_; }

protected:
    void didMoveToWindow() override;

private:
    struct CacheCopy;
    // The cache copy under that name, with the size of the picture it was made from when it says.
    std::optional<CacheCopy> readCacheCopy(const std::string& fileName);
    // Whether the picture may show more than the copy at the size the view shows it.
    bool isSmallerThanShown(const CacheCopy& copy) const;
    // Fetches the escaped address for the copy named `name`; `sharpening` a copy already shown.
    void download(const std::string& escaped, const std::string& name, bool sharpening);
    void cancelDownload();
    void showPicture(const ui::ImagePtr& image);
    void downloadFinished(ui::WebResponse* response, const std::string& error);
    void pictureDecoded(const ui::ImagePtr& image);
    // The view's size in screen pixels; none before it has one.
    std::optional<ui::Size> shownPixels() const;
    // Whether the view shows in its window (pictures in sight are fetched first).
    bool isInSight() const;
    void downloadFailed();
    void tellDownloadDelegate(bool succeeded);
    void tellDelegatesOfPicture(const ui::ImagePtr& image);

    std::shared_ptr<ui::PictureFetch> imageConnection_;
    ui::ImagePtr defaultImage_;
    std::string saveUrl_;
    std::weak_ptr<ASYNCImageDelegate> downloadDelegate_;
    std::weak_ptr<WeiBoImageDelegate> weiBoImageDelegate_;
    ui::IndexPath indexPath_;
    int imageType_ = 0;
    // The load under way: replaced by each load, so that a picture not yet decoded for an
    // earlier one (or for a view gone) is not decoded at all, and one decoded is dropped.
    std::shared_ptr<const bool> load_;
    bool sharpening_ = false;   // the download under way brings a picture already shown from its copy
};

}  // namespace shell
