// What the list family gives the program: its screen, the application's type-to-screen rule, and
// its tour steps.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace screens::list {

// ListViewController under its class name, set up from "isNews", "dataId", "typeId", "dtitle",
// "isSearch" and last "customerTitle"; and the rule by which a resource's type picks its screen:
// 3 and 9 the video screen, 5 the knowledge map, every other type the reader.
void registerScreens(shell::ScreenRouter& router);
// "list" (a column, its pages, praise), "search" (the filter panel and a search), "tree" (a
// column's tree panel, a node and "全部").
void addTourSteps(shell::Tour& tour);

}  // namespace screens::list
