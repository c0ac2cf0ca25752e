// The tiles of a page that are drawn, kept for the frames that lay them, and those asked of the
// drawing worker (TileWorker.h) through the view's own lane. A frame lays only tiles that are
// done; one that is not yet, or that the worker gave up, shows the view's background. Once a page
// turns plain, its tiles drawn whole are drawn again plainly, so that they agree.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "web/PageDrawing.h"
#include "web/PageTile.h"
#include "web/TileWorker.h"

namespace ui::web {

// Main thread only.
class PageTiles {
public:
    // Tiles kept drawn, at most (32 MB; a screen at scale 2 shows about twenty).
    static constexpr size_t kMostTiles = 128;

    // Who wants tiles: each asks anew, replacing what it asked before.
    enum class Asker { Frame, Laid, Coming };

    // `arrived` runs after each tile asked for came.
    explicit PageTiles(std::function<void()> arrived);
    ~PageTiles();
    PageTiles(const PageTiles&) = delete;
    PageTiles& operator=(const PageTiles&) = delete;

    // What `asker` needs: the tiles of `drawing` at `scale` over `needed`, then those over `ahead`
    // (page coordinates). Those not drawn are asked of the worker when `draw`, else only kept
    // while they are there; work that nobody wants any more is dropped.
    void want(Asker asker, std::shared_ptr<const PageDrawing> drawing, double scale, const Rect& needed,
              const Rect& ahead = {}, bool draw = true);
    void forget(Asker asker);
    // Where the view stands: tiles of views in front are drawn first.
    void setStanding(TileLane::Standing standing) { lane_.setStanding(standing); }
    TileLane::Standing standing() const { return lane_.standing(); }

    // How many of the tiles of `drawing` over `area` at `scale` are drawn, and of how many.
    struct Coverage {
        int drawn = 0, all = 0;
        bool isWhole() const { return drawn == all; }
    };
    Coverage coverage(const PageDrawing& drawing, double scale, const Rect& area) const;
    // Lays the drawn tiles of `drawing` at `scale` over `area` (page coordinates of `cr`).
    void lay(cairo_t* cr, const PageDrawing& drawing, double scale, const Rect& area);

    size_t drawnCount() const { return drawn_.size(); }

private:
    struct Wants {
        std::shared_ptr<const PageDrawing> drawing;
        double scale = 0;
        Rect needed, ahead;
        bool draw = false;
        bool operator==(const Wants& other) const {
            return drawing == other.drawing && scale == other.scale && needed == other.needed && ahead == other.ahead &&
                   draw == other.draw;
        }
    };
    struct Drawn {
        ImagePtr tile;     // null where the worker gave it up
        uint64_t laidAt;   // the lay that used it last
        bool plain;
    };

    // Asks for what is wanted and missing, drops work nobody wants, and keeps within kMostTiles.
    void reconcile();
    void evict();
    void arrived(const TileKey& key, DrawnTile tile);

    std::array<std::optional<Wants>, 3> wants_;
    std::map<TileKey, Drawn> drawn_;
    std::map<TileKey, std::shared_ptr<TileJob>> drawing_;
    std::set<TileKey> kept_;   // wanted by someone: never let go of to make room
    std::function<void()> arrived_;
    uint64_t lays_ = 0;
    TileLane lane_;
    // Tiles that come after this is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::web
