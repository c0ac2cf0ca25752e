// The account family's steps on the headless tour.
#include "screens/account/AccountRegistration.h"

#include <shell/Tour.h>

namespace screens::account {

void addTourSteps(shell::Tour&) {}

}  // namespace screens::account
