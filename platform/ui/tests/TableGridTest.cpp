// A table's grid of cells is made in time that grows with its cells, and is the grid litehtml's
// own making gives: the same cells in the same places, spanning the same rows and columns.
#include <gtest/gtest.h>

#include <litehtml/litehtml.h>
#include <litehtml/html_tag.h>
#include <litehtml/table.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "web/layout/DefaultStyleSheet.h"
#include "web/layout/HtmlContainer.h"
#include "web/layout/LayoutMessages.h"
#include "web/layout/PageBounds.h"
#include "web/layout/PageLayout.h"
#include "web/layout/TableGrid.h"

namespace ui::web {
namespace {

using testing::repeated;

// The grid a table element holds.
struct TableGridHolder : litehtml::html_tag {
    static const litehtml::table_grid& of(litehtml::html_tag& table) { return *(table.*(&TableGridHolder::m_grid)); }
};

// Every element of the page that lays its children out in a grid.
void collectTables(const litehtml::element::ptr& element, std::vector<litehtml::html_tag*>& tables) {
    if (auto* tag = dynamic_cast<litehtml::html_tag*>(element.get()); tag && isTable(tag->get_display())) tables.push_back(tag);
    for (int i = 0; i < int(element->get_children_count()); ++i) collectTables(element->get_child(i), tables);
}

void expectSameGrid(const litehtml::table_grid& made, const litehtml::table_grid& litehtmls) {
    ASSERT_EQ(made.rows_count(), litehtmls.rows_count());
    ASSERT_EQ(made.cols_count(), litehtmls.cols_count());
    auto& ours = const_cast<litehtml::table_grid&>(made);
    auto& theirs = const_cast<litehtml::table_grid&>(litehtmls);
    for (int row = 0; row < made.rows_count(); ++row) {
        EXPECT_EQ(ours.row(row).el_row, theirs.row(row).el_row) << "row " << row;
        for (int column = 0; column < made.cols_count(); ++column) {
            SCOPED_TRACE("cell " + std::to_string(column) + ", " + std::to_string(row));
            const litehtml::table_cell* a = ours.cell(column, row);
            const litehtml::table_cell* b = theirs.cell(column, row);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->el, b->el);
            EXPECT_EQ(a->colspan, b->colspan);
            EXPECT_EQ(a->rowspan, b->rowspan);
            EXPECT_EQ(a->borders.left, b->borders.left);
            EXPECT_EQ(a->borders.top, b->borders.top);
        }
    }
    EXPECT_EQ(ours.captions(), theirs.captions());
}

TEST(TableGrid, IsTheGridLitehtmlMakes) {
    const std::string spanned = "<table border=\"1\">"
                                "<tr><td rowspan=\"2\">a</td><td>b</td><td rowspan=\"3\">c</td></tr>"
                                "<tr><td>d</td></tr><tr><td>e</td><td>f</td></tr><tr><td>g</td><td>h</td><td>i</td></tr></table>";
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"rows of cells", "<table>" + repeated("<tr><td>甲</td><td>乙</td><td>丙</td></tr>", 4) + "</table>"},
        {"cells spanning rows, rows that lack cells", spanned},
        {"a cell spanning both ways, and one spanning past the table",
         "<table><tr><td colspan=\"2\" rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr>"
         "<tr><td rowspan=\"9\">e</td></tr><tr><td>f</td></tr></table>"},
        {"spans of no number, none and less",
         "<table><tr><td rowspan=\"0\">a</td><td rowspan=\"x\">b</td><td colspan=\"0\">c</td><td rowspan=\"-3\">d</td></tr>"
         "<tr><td>e</td><td>f</td></tr></table>"},
        {"spans over spans, a later one shorter",
         "<table><tr><td rowspan=\"4\">a</td><td rowspan=\"2\">b</td></tr><tr><td rowspan=\"3\">c</td></tr>"
         "<tr><td>d</td></tr><tr><td>e</td></tr><tr><td>f</td><td>g</td></tr></table>"},
        {"a caption, a head and a foot, an empty row and a table in a cell",
         "<table><caption>题</caption><thead><tr><th>头</th></tr></thead><tbody><tr></tr>"
         "<tr><td><table><tr><td rowspan=\"2\">内</td></tr><tr><td>x</td></tr></table></td></tr></tbody>"
         "<tfoot><tr><td>脚</td></tr></tfoot></table>"},
        {"tables given by style, one inline",
         "<div style=\"display:table\"><div style=\"display:table-row\"><div style=\"display:table-cell\">a</div>"
         "<span style=\"display:table-cell\" rowspan=\"2\">b</span></div>"
         "<div style=\"display:table-row\"><div style=\"display:table-cell\">c</div></div></div>"
         "<p>前<span style=\"display:inline-table\"><span style=\"display:table-cell\">d</span></span>后</p>"},
    };
    litehtml::context context;
    context.load_master_stylesheet(kDefaultStyleSheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlContainer container(std::nullopt, false);
        container.setViewport(320, 568, 320, 568);
        const auto document =
            litehtml::document::createFromUTF8(boundedPage(testing::page(c.body)).c_str(), &container, &context);
        std::vector<litehtml::html_tag*> tables;
        collectTables(document->root(), tables);
        ASSERT_FALSE(tables.empty());
        for (litehtml::html_tag* table : tables) {
            const litehtml::table_grid made = TableGridHolder::of(*table);
            // litehtml's own making keeps the captions it found before.
            const_cast<litehtml::table_grid&>(TableGridHolder::of(*table)).captions().clear();
            table->litehtml::html_tag::init();   // litehtml's own making, in the place of the grid made
            expectSameGrid(made, TableGridHolder::of(*table));
        }
    }
}

// The calling thread's processor time, in seconds.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(TableGrid, IsMadeInTimeThatGrowsWithItsCells) {
    // litehtml's own making looks at every row above each cell: the grid of 20,000 rows takes it
    // two hundred million looks, and the making here twenty thousand steps.
    litehtml::context context;
    context.load_master_stylesheet(kDefaultStyleSheet);
    HtmlContainer container(std::nullopt, false);
    container.setViewport(320, 568, 320, 568);
    const std::string html = testing::page("<table>" + repeated("<tr><td></td></tr>", 20'000) + "</table>");
    const auto document = litehtml::document::createFromUTF8(boundedPage(html).c_str(), &container, &context);
    std::vector<litehtml::html_tag*> tables;
    collectTables(document->root(), tables);
    ASSERT_EQ(tables.size(), 1u);
    litehtml::html_tag& table = *tables[0];
    // The least of a few tries: a loaded machine's stalls count in a thread's time here.
    double made = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double start = threadSeconds();
        table.init();
        made = std::min(made, threadSeconds() - start);
    }
    ASSERT_EQ(TableGridHolder::of(table).rows_count(), 20'000);
    const double start = threadSeconds();
    table.litehtml::html_tag::init();
    const double litehtmls = threadSeconds() - start;
    EXPECT_LT(4 * made, litehtmls) << made << " s against litehtml's " << litehtmls << " s";
}

// The tables of `body` as litehtml has them once the page is made.
struct MadeTables {
    HtmlContainer container{std::nullopt, false};
    litehtml::document::ptr document;
    std::vector<litehtml::html_tag*> tables;

    MadeTables(litehtml::context& context, const std::string& body) {
        container.setViewport(320, 568, 320, 568);
        document = litehtml::document::createFromUTF8(boundedPage(testing::page(body)).c_str(), &container, &context);
        collectTables(document->root(), tables);
    }
};

// litehtml pads every row to the widest and lays every slot out: a few cells spanning many columns
// above many rows would take millions. The rows past the grid's bound go, and the page says it
// was cut; an ordinary table of any length keeps every row.
TEST(TableGrid, ATableTooLargeToLayOutLosesItsLastRowsAndThePageSaysSo) {
    litehtml::context context;
    context.load_master_stylesheet(kDefaultStyleSheet);
    struct Case {
        const char* name;
        std::string body;
        int rows;
        bool whole;
    };
    const Case cases[] = {
        {"a row of 10 cells spanning 1,000 columns each over 300 rows of one cell",
         "<table><tr>" + repeated("<td colspan=\"1000\">宽</td>", 10) + "</tr>" + repeated("<tr><td>格</td></tr>", 300) + "</table>",
         301, false},
        {"cells given by style (whose spans the page's bounds leave as they are) spanning 200,000 columns",
         "<div style=\"display:table\">" +
             repeated("<div style=\"display:table-row\"><div style=\"display:table-cell\" colspan=\"200000\">宽</div></div>", 3) +
             "</div>",
         3, false},
        {"a heading of 12 cells over 9,000 rows of one cell",
         "<table><tr>" + repeated("<th>头</th>", 12) + "</tr>" + repeated("<tr><td>格</td></tr>", 9'000) + "</table>",
         9'001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t cutBefore = tablesCutShort();
        MadeTables made(context, c.body);
        ASSERT_EQ(made.tables.size(), 1u);
        const litehtml::table_grid& grid = TableGridHolder::of(*made.tables[0]);
        EXPECT_EQ(tablesCutShort() - cutBefore, c.whole ? 0u : 1u);
        if (c.whole) {
            EXPECT_EQ(grid.rows_count(), c.rows);
        } else {
            // A grid past its bound would take minutes to lay out below: the test ends here.
            ASSERT_LT(grid.rows_count(), c.rows);
            ASSERT_LE(int64_t(grid.rows_count()) * grid.cols_count(), 2 * kMostGridSlots);
        }
    }

    // Laid out, the page cut short ends with the notice that says so; one whole does not.
    const auto laidOut = [](const std::string& body) {
        PageLayout layout;
        LayoutRequest request;
        request.page = 1;
        request.html = std::make_shared<const std::string>(testing::page(body));
        request.width = request.screenWidth = 320;
        request.height = request.screenHeight = 568;
        return encode(layout.layOut(request));
    };
    EXPECT_NE(laidOut(cases[0].body).find(kCutPageNotice), std::string::npos);
    EXPECT_EQ(laidOut("<table>" + repeated("<tr><td>格</td></tr>", 300) + "</table>").find(kCutPageNotice), std::string::npos);
}

}  // namespace
}  // namespace ui::web
