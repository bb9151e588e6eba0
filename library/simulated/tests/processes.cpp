/*
 * Starts a program with its three standard streams on pipes, then collects its output and how it
 * ended. After the constructor's fork and exec, writeLine and readLine exchange single lines with
 * it, and text read past a newline stays in pending_ until the next readLine or wait takes it.
 * wait closes the input, reads both outputs while it polls for the end, and reaps the process;
 * collected_ then turns later kills and waits into no-ops. The destructor goes the same way, with
 * SIGKILL first, for a child not yet collected.
 */
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace brenlo::sim::test {

namespace {

void readAll(int fd, std::string& into) {
    char buffer[4096];
    for (ssize_t size; (size = read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(size));
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& card) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        setenv("BRENLO_CARD", card.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or reading to end of file in wait would
    // never finish.
    close(in[0]), close(out[1]), close(err[1]);
    // Not inherited by the next children: its input ends when the test closes it.
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    in_ = in[1], out_ = out[0], err_ = err[0];
}

Child::~Child() {
    if (!collected_) {
        kill(SIGKILL);
        wait();
    }
}

std::string Child::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out_, POLLIN, 0};
        // The deadline covers the whole line, not each read; a partial line stays in pending_ for
        // the next call.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
        char buffer[256];
        const ssize_t size = read(out_, buffer, sizeof buffer);
        if (size <= 0) return "";
        pending_.append(buffer, static_cast<std::size_t>(size));
    }
}

void Child::writeLine(const std::string& line) {
    // A child that ended makes the write fail, not end the test.
    static const bool pipeSignalIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    static_cast<void>(pipeSignalIgnored);
    const std::string text = line + "\n";
    if (in_ >= 0 && write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        close(in_);
        in_ = -1;
    }
}

void Child::kill(int signal) {
    // Once collected, the process number may belong to another process, so no signal goes out.
    if (pid_ > 0 && !collected_) ::kill(pid_, signal);
}

Finished Child::wait(unsigned seconds) {
    Finished finished;
    if (pid_ <= 0 || collected_) return finished;
    if (in_ >= 0) close(in_);  // its input ends: a program reading it ends too
    in_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // Lines that arrived but were never taken by readLine come first in the output.
    finished.out = pending_;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            // Blocks until the killed child is reaped, so status holds its end by SIGKILL.
            waitpid(pid_, &status, 0);
            break;
        }
        // Read meanwhile: a child with more to say than a pipe holds would never end.
        pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        // The 2 ms limit brings a silent child back to the waitpid and deadline checks.
        if (poll(ready, 2, 2) <= 0) continue;
        char buffer[4096];
        for (int n = 0; n < 2; ++n) {
            if ((ready[n].revents & POLLIN) == 0) continue;
            const ssize_t size = read(ready[n].fd, buffer, sizeof buffer);
            if (size > 0) (n == 0 ? finished.out : finished.err).append(buffer, static_cast<std::size_t>(size));
        }
    }
    collected_ = true;
    readAll(out_, finished.out);
    readAll(err_, finished.err);
    close(out_), close(err_);
    // An exit with 3 gives exitCode 3 and signal 0; a SIGKILL gives -1 and 9.
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return finished;
}

Finished run(const std::vector<std::string>& argv, const std::string& card, unsigned seconds) {
    Child child(argv, card);
    return child.wait(seconds);
}

}  // namespace brenlo::sim::test
