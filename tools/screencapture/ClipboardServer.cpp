/*
 * Starts a detached copy of the program, run with kServeClipboardArgument, to own the clipboard.
 * The PNG goes to the child through one pipe on its standard input, and the child's standard
 * output is a second pipe that carries back its one-byte readiness answer.
 */
#include "ClipboardServer.h"

#include "OutputFiles.h"
#include "PngEncoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capturetool {

bool handToClipboard(const Image& image, QString* error)
{
    const QByteArray png = encodePng(image);
    if (png.isEmpty()) {
        *error = QStringLiteral("cannot encode the capture for the clipboard");
        return false;
    }
    int input[2];
    int ready[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot start the clipboard keeper");
        return false;
    }
    // Prepared before fork(): the child may only make async-signal-safe calls.
    char self[4096];
    // readlink does not terminate the text. On failure the path is empty, execv fails, and the
    // child exits 127.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    self[length > 0 ? length : 0] = '\0';
    char* const argv[] = {self, const_cast<char*>(kServeClipboardArgument), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        setsid(); // the keeper outlives us and our caller's terminal
        const int null = open("/dev/null", O_RDWR);
        dup2(input[0], 0);
        dup2(ready[1], 1);
        dup2(null, 2);
        execv(self, argv);
        _exit(127);
    }
    // Our copies of the child's pipe ends are closed, so the child's exit reads as end of file on
    // `ready`.
    close(input[0]);
    close(ready[1]);
    if (child < 0) {
        close(input[1]);
        close(ready[0]);
        *error = QStringLiteral("cannot start the clipboard keeper");
        return false;
    }
    // A keeper that already exited would otherwise end this process with SIGPIPE. With the signal
    // ignored, the write fails and `sent` is false.
    signal(SIGPIPE, SIG_IGN);
    const bool sent = writeBytes(input[1], png.constData(), size_t(png.size()));
    close(input[1]);

    char answer = 0;
    pollfd wait{ready[0], POLLIN, 0};
    // Waits at most 15000 ms, and only the byte '1' counts. A timeout, end of file or any other
    // byte stops the child.
    const bool owned = sent && poll(&wait, 1, 15000) == 1 && read(ready[0], &answer, 1) == 1 && answer == '1';
    close(ready[0]);
    if (!owned) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        *error = QStringLiteral("cannot take the clipboard");
        return false;
    }
    return true;
}

} // namespace capturetool
