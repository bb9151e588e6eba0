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
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        setenv("BRENLO_CARD", card.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    out_ = out[0], err_ = err[0];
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
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
        char buffer[256];
        const ssize_t size = read(out_, buffer, sizeof buffer);
        if (size <= 0) return "";
        pending_.append(buffer, static_cast<std::size_t>(size));
    }
}

void Child::kill(int signal) {
    if (pid_ > 0 && !collected_) ::kill(pid_, signal);
}

Finished Child::wait(unsigned seconds) {
    Finished finished;
    if (pid_ <= 0 || collected_) return finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(2000);
    }
    collected_ = true;
    finished.out = pending_;
    readAll(out_, finished.out);
    readAll(err_, finished.err);
    close(out_), close(err_);
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return finished;
}

Finished run(const std::vector<std::string>& argv, const std::string& card, unsigned seconds) {
    Child child(argv, card);
    return child.wait(seconds);
}

}  // namespace brenlo::sim::test
