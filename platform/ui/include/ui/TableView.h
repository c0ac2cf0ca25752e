// Tables: sections of rows from a data source, cells reused by identifier,
// headers and footers, selection, and row insertion and deletion.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

namespace ui {

class TableView;

// The defaulted <=> compares section first and then row, in declaration order, so the maps keyed
// by IndexPath keep paths in table order.
struct IndexPath {
    int section = 0;
    int row = 0;
    // Takes the row first but stores the section first: forRow(3, 1) gives section 1, row 3.
    static IndexPath forRow(int row, int section) { return {section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };
// Automatic is set apart at 100; the rest count up from Fade = 0, so None is 5 and Middle is 6.
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };
enum class TableViewCellEditingStyle { None = 0, Delete, Insert };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // One section by default, so a data source must supply only the two pure methods,
    // numberOfRowsInSection and cellForRowAtIndexPath.
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // A null cell is shown as an empty row.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    virtual std::string titleForHeaderInSection(TableView&, int section) { (void)section; return {}; }
    virtual std::string titleForFooterInSection(TableView&, int section) { (void)section; return {}; }
    // By default no row is editable, and commitEditingStyle does nothing.
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
};

// Every method is optional; a negative height means "the table's default".
class TableViewDelegate : public ScrollViewDelegate {
public:
    // The default -1 on each height method makes the table use rowHeight(), sectionHeaderHeight()
    // or sectionFooterHeight().
    virtual double heightForRowAtIndexPath(TableView&, const IndexPath&) { return -1; }
    virtual double heightForHeaderInSection(TableView&, int section) { (void)section; return -1; }
    virtual double heightForFooterInSection(TableView&, int section) { (void)section; return -1; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int section) { (void)section; return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int section) { (void)section; return nullptr; }
    virtual bool shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Return another path to select that one instead, or nothing to refuse.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& path) { return path; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    // Deletion is the editing style unless the delegate says otherwise.
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
};

// Holds only the cells on screen (plus the reuse pool); asks the data source
// for the rest as they scroll into view. The data source and delegate are not
// owned. Main thread only.
class TableView : public ScrollView {
public:
    // The style is fixed here; there is no setter for it.
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    // Held weakly. Setting it does not call the data source straight away; it only marks a reload
    // as due at the next layout.
    void setDataSource(const std::shared_ptr<TableViewDataSource>& d) { dataSource_ = d; setNeedsReload(); }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // Asks the data source again for everything; the offset is kept within the new content.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    // The data source must already hold the change.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    // beginUpdates keeps no state; endUpdates only calls reloadGeometry(), so changes made between
    // them are not grouped in any way.
    void beginUpdates() {}
    void endUpdates() { reloadGeometry(); }

    // A cell from the reuse pool with the identifier, or nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    // The cell of a visible row, or nullptr.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& path);
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    Rect rectForRowAtIndexPath(const IndexPath& path);
    Rect rectForSection(int section);
    void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated);

    double rowHeight() const { return rowHeight_; }
    // The three height setters mark a reload as due and request layout, so heights are recomputed
    // at the next layout and not inside the setter.
    void setRowHeight(double h) { rowHeight_ = h; setNeedsReload(); }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; setNeedsReload(); }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; setNeedsReload(); }
    std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<View> view);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    // The separator setters request layout only; unlike the height setters they never cause a
    // reload.
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; setNeedsLayout(); }
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& c) { separatorColor_ = c; setNeedsLayout(); }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& e) { separatorInset_ = e; setNeedsLayout(); }

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Programmatic selection: no delegate calls.
    void selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& path, bool animated);

    bool isEditing() const { return editing_; }
    // Only stores the flag: animated is ignored, and no cell is told of the change.
    void setEditing(bool editing, bool animated = false) { (void)animated; editing_ = editing; }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Every offset change requests layout, so a scroll reaches layoutSubviews, where the cells on
    // screen can change as rows come into view.
    void contentOffsetDidChange() override { setNeedsLayout(); }
    // Called when the bounds size changes, with the size it had before the change.
    void boundsSizeDidChange(Size oldSize) override;

private:
    // The cached vertical layout of one section, from top to bottom: the header, then each row
    // (rowTops[i] pairs with rowHeights[i]), then the footer.
    struct SectionGeometry {
        double top = 0;
        double headerHeight = 0;
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double footerHeight = 0;
        double bottom = 0;
    };
    // Only marks the reload as due and asks for layout; nothing asks the data source inside the
    // setter itself.
    void setNeedsReload() { needsReload_ = true; setNeedsLayout(); }
    void ensureGeometry();
    void reloadGeometry();
    void recycle(const IndexPath& path, const std::shared_ptr<TableViewCell>& cell);
    void recycleAll();
    void layoutSupplementaryViews();
    bool validPath(const IndexPath& path) const;
    void selectFromTouch(const IndexPath& path);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::vector<SectionGeometry> sections_;
    // Starts true, so a table that has never been laid out counts as needing its first load.
    bool needsReload_ = true;
    // Cells on screen, keyed by their path in table order; together with pool_ these are the only
    // cells the table holds.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    // Section header and footer views, keyed by section number.
    std::map<int, std::shared_ptr<View>> headers_;
    std::map<int, std::shared_ptr<View>> footers_;
    std::shared_ptr<View> tableHeader_;
    std::shared_ptr<View> tableFooter_;
    // Selected rows as a plain list of paths, which can hold several only when
    // allowsMultipleSelection_ is set.
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> touchedRow_;
    // Default heights in points: 44 for a row, and 22 each for section headers and footers.
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::withRGB255(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;
};

}  // namespace ui
