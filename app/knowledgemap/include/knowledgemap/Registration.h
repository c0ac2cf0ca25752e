// How the knowledge map joins the program: its screen with the router, its step on the tour.
#pragma once

namespace shell {
class ScreenRouter;
class Tour;
}  // namespace shell

namespace knowledgemap {

// KnowledgeMapViewController under its class name, opening resources of type 5.
void registerScreens(shell::ScreenRouter& router);
void addTourSteps(shell::Tour& tour);

}  // namespace knowledgemap
