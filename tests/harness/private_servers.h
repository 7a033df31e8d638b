// private_servers: a server of a test's own, for the tests that take the display away. While
// it lasts, the test's own TESSOLUME_* variables name it, so that its platform's row starts
// the demo there and sends input there; it stops on every path out of the test.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

enum class ServerKind {
    XVFB,   // an Xvfb (the X11 platform's)
    WESTON, // weston in an Xvfb of its own, with XWayland (the Wayland and XWayland ones')
};

// Started by scripts/lib/private-server.sh, which stops the server once its input closes: when
// the guard goes, or when the test binary dies.
struct PrivateServer {
    pid_t script = -1;
    int input = -1;
    pid_t server = -1; // the process whose end takes the display away
    // The variables it set, with the values they had ("<unset>" where none).
    std::vector<std::pair<std::string, std::string>> replaced;

    PrivateServer() = default;
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;
    ~PrivateServer();
};

// Starts a server of `kind` and points the variables at it; false, after failing the test,
// if it did not start.
bool startPrivateServer(ServerKind kind, PrivateServer *server);
// Ends the server at once, as a crash would, and waits until it has ended.
void killServer(const PrivateServer &server);
