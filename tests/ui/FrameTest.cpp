// The dialog's frame under a real X server: the window tells the window manager its caption's
// decorations (no minimise, maximise or close box) and its allowed functions, read back from
// the server as a window manager reads them.
//
// The program starts its own Xvfb on a free display and stops exactly that process at the end.
// Without Xvfb every test skips, saying why.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoderUi.h"
#include "ModalRun.h"

namespace {

// What main started; the tests read it.
struct XSession {
    bool server = false;
    std::string why;  // why there is no server
};
XSession session;

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Starts Xvfb on a display it picks; the display's number once the server is ready. The
// server ends with this program, however the program ends.
std::optional<std::string> StartServer(const std::string& xvfb, pid_t& pid) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return std::nullopt;
    }
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(1);
        }
        ::close(ready[0]);
        ::dup2(ready[1], 3);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                "1024x768x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (pid > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        return std::nullopt;
    }
    return number;
}

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The 32-bit words of a window's property; empty when it has none.
std::vector<std::uint32_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                    const std::string& name) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, Atom(connection, name),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                               nullptr);
    std::vector<std::uint32_t> words;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        words.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return words;
}

void Stop(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

class DialogFrame : public testing::Test {
protected:
    void SetUp() override {
        if (!session.server) {
            GTEST_SKIP() << session.why;
        }
        dialog.Add("First", 5);
        dialog.Add("Second", 9);
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
    }
    void TearDown() override {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    CSelectDecoderType dialog{"COM3"};
    xcb_connection_t* connection = nullptr;
};

TEST_F(DialogFrame, HintsNameDecorationsWithoutBoxes) {
    std::vector<std::uint32_t> hints;
    gn::test::RunModal(dialog, [&](QWidget& window) {
        hints = Property(connection, static_cast<xcb_window_t>(window.winId()), "_MOTIF_WM_HINTS");
    });
    ASSERT_EQ(hints.size(), 5u);
    const std::uint32_t flags = hints[0];
    const std::uint32_t functions = hints[1];
    const std::uint32_t decorations = hints[2];
    EXPECT_EQ(flags & 3u, 3u) << "functions and decorations both given";
    EXPECT_EQ(functions & (8u | 16u | 32u), 0u) << "no minimise, maximise or close function";
    EXPECT_NE(decorations & 8u, 0u) << "a caption";
    EXPECT_EQ(decorations & (16u | 32u | 64u), 0u) << "no menu, minimise or maximise box";
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    pid_t server = -1;
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    std::optional<std::string> display;
    if (!xvfb) {
        session.why = "no X server (Xvfb) installed";
    } else if (!(display = StartServer(*xvfb, server))) {
        session.why = "Xvfb did not start";
    } else {
        session.server = true;
        ::setenv("DISPLAY", (":" + *display).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    int result = 0;
    if (session.server) {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    } else {
        result = RUN_ALL_TESTS();
    }
    Stop(server);
    return result;
}
