// The questions of the name lookups, put to the name servers by one asynchronous resolver
// (c-ares) on a thread of its own. A question costs no thread and no descriptor of its own:
// the resolver's sockets are per name server, and it waits for all its questions at once, each
// with its own time-outs. Its thread is let go rather than joined, so a program that ends never
// waits for a silent name server.
#pragma once

#include <cstdint>
#include <string>

#include "http/NameLookups.h"

namespace http::resolver {

// Puts the question of `host`'s addresses; its answer comes to nameAnswered, on the resolver's
// thread (or on this one, when the resolver cannot run). Any thread.
void ask(const std::string& host);

// Where the questions go from now on (see NameLookups::aimAtNameServer): the questions out are
// answered as dropped first. Any thread; returns once done.
void aim(uint16_t port, double patienceSeconds);

// Defined by the lookups: what the question of `host` found.
void nameAnswered(const std::string& host, LookupOutcome outcome);

}  // namespace http::resolver
