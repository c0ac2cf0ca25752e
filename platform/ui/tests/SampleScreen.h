// A small screen built the way application screens are: a navigation stack,
// a table of Chinese rows, a red button and an alert on top.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace ui::testing {

inline const Color kHeaderRed = Color::withRGB255(226, 36, 39);

// Acts as its own table data source and delegate, and builds its table and button only in
// viewDidLoad.
class CourseList : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    // Rows are counted and indexed by row number, so their order is the order on screen.
    std::vector<std::string> rows{"人工智能导论", "数据结构与算法", "线性代数", "大学物理", "中国近代史纲要",
                                  "高等数学（上）", "概率论与数理统计", "计算机网络"};
    std::shared_ptr<TableView> table;
    std::shared_ptr<Button> refresh;
    // Goes up once for each TouchUpInside on refresh, through the target added in viewDidLoad.
    int refreshTaps = 0;

    void viewDidLoad() override {
        setTitle("课程列表");
        view().setBackgroundColor(Color::withWhite(242 / 255.0));
        const Rect b = view().bounds();
        // The table stops 60 points short of the bottom, and the button below it fills the band
        // from height−52 to height−8.
        table = std::make_shared<TableView>(Rect{0, 0, b.width, b.height - 60});
        table->setRowHeight(50);
        table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        table->setDataSource(self<CourseList>());
        table->setDelegate(self<CourseList>());
        view().addSubview(table);
        refresh = std::make_shared<Button>(Rect{20, b.height - 52, b.width - 40, 44});
        refresh->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
        // Under the alert's 40 % black cover, this red reads about 136, 22, 23, since 226 × 0.6 ≈
        // 136.
        refresh->setBackgroundColor(kHeaderRed);
        refresh->layer().setCornerRadius(6);
        refresh->setTitle("刷新", ControlStateNormal);
        refresh->addTarget([this](Control&) { ++refreshTaps; }, ControlEventTouchUpInside);
        view().addSubview(refresh);
    }
    int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        // A new cell is made only when none with identifier "course" can be dequeued.
        auto cell = t.dequeueReusableCellWithIdentifier("course");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "course");
        cell->textLabel().setText(rows[size_t(p.row)]);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

struct SampleScreen {
    // At 320 × 568 points and scale 2, the composed picture is 640 × 1136 pixels.
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<CourseList> list = std::make_shared<CourseList>();
    std::shared_ptr<AlertView> alert;

    SampleScreen() {
        auto home = std::make_shared<ViewController>();
        home->setTitle("首页");
        nav = std::make_shared<NavigationController>(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The list is pushed without animation over the home controller once the window is
        // visible.
        nav->pushViewController(list, false);
        // An empty weak_ptr means the alert has no delegate, and it has a single button.
        alert = std::make_shared<AlertView>("温馨提示", "对不起网络读写错误", std::weak_ptr<AlertViewDelegate>(), "确定");
        alert->show();
        // Running animations to their end lets a snapshot show the alert fully shown.
        finishAllAnimations();
    }
};

}  // namespace ui::testing
