#pragma once
// Ports of 127.0.0.1 for tests that start servers of their own (nginx, the demo script).

namespace testsupport {

// A port that nothing listens on right now (it may be taken by the time it is used, which
// the servers started with it report).
int FreePort();

// True when a connection to the port is accepted.
bool Accepting(int port);

}  // namespace testsupport
