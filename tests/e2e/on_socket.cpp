// on_socket LOG COMMAND [ARGS...]
// Runs COMMAND with its standard output and error on one end of a Unix stream
// socket pair, as a desktop launcher or the system journal gives them, copies
// what arrives on the other end into LOG as it comes, and exits with
// COMMAND's status once everything that holds the socket has closed it.
// SIGTERM and SIGINT are passed on to COMMAND.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t child = 0;

void PassOn(int signal) {
    if (child > 0) {
        kill(child, signal);
    }
}

bool WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: on_socket LOG COMMAND [ARGS...]\n");
        return 2;
    }
    const int log = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    int ends[2];
    if (log < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("on_socket");
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = PassOn;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("on_socket: fork");
        return 2;
    }
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies.
        if (dup2(ends[1], STDOUT_FILENO) < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
            _exit(127);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    child = pid;
    close(ends[1]);

    char buffer[4096];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || !WriteAll(log, buffer, got)) {
            break;
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
