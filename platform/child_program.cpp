// Host programs run to their end over posix_spawn, with pipes for the three
// standard streams and a poll loop that feeds the input and drains both
// outputs, so that neither side waits on a full pipe.
#include "platform/child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// The first runnable file named `name` in the PATH folders; `name` itself
// when it holds a "/"; empty when there is none.
std::string findProgram(const std::string& name) {
  if (name.empty()) return std::string();
  auto runnable = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (runnable(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

class Pipe {
 public:
  int ends[2] = {-1, -1};
  bool open() { return ::pipe2(ends, O_CLOEXEC) == 0; }
  void close(int which) {
    if (ends[which] >= 0) ::close(ends[which]);
    ends[which] = -1;
  }
  ~Pipe() {
    close(0);
    close(1);
  }
};

// SIGPIPE is held back on this thread while the input is written (a
// program that ends without reading it must not end this one), and one
// that arrived meanwhile is taken before the mask is given back.
class HeldBrokenPipe {
 public:
  HeldBrokenPipe() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
  }
  ~HeldBrokenPipe() {
    if (!m_wasPending) {
      const struct timespec none = {0, 0};
      while (sigtimedwait(&m_pipe, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  HeldBrokenPipe(const HeldBrokenPipe&) = delete;
  HeldBrokenPipe& operator=(const HeldBrokenPipe&) = delete;

 private:
  sigset_t m_pipe, m_old;
  bool m_wasPending = false;
};

// Reads what `fd` has into `into`, at most up to `ceiling`; false at its
// end (or on an error), and `over` once more arrived than the ceiling.
bool drain(int fd, std::string& into, size_t ceiling, bool& over) {
  char chunk[16384];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  const size_t room = ceiling > into.size() ? ceiling - into.size() : 0;
  into.append(chunk, std::min(size_t(n), room));
  if (size_t(n) > room) over = true;
  return true;
}

}  // namespace

ChildProgramRun runChildProgram(const std::vector<std::string>& arguments,
                                const std::string& input, uint32_t timeLimitMilliseconds,
                                size_t outputCeiling) {
  ChildProgramRun run;
  if (arguments.empty()) return run;
  const std::string program = findProgram(arguments[0]);
  if (program.empty()) {
    run.end = ChildProgramEnd::NotFound;
    return run;
  }
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) return run;

  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return run;
  posix_spawn_file_actions_adddup2(&actions, in.ends[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.ends[1], 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.end = spawned == ENOENT || spawned == EACCES || spawned == ENOEXEC
                  ? ChildProgramEnd::NotFound
                  : ChildProgramEnd::StartFailed;
    return run;
  }
  in.close(0);
  out.close(1);
  err.close(1);
  for (int fd : {in.ends[1], out.ends[0], err.ends[0]}) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMilliseconds);
  size_t written = 0;
  if (input.empty()) in.close(1);
  bool over = false, timedOut = false;
  {
    HeldBrokenPipe held;
    while (out.ends[0] >= 0 || err.ends[0] >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      struct pollfd fds[3];
      nfds_t count = 0;
      if (in.ends[1] >= 0) fds[count++] = {in.ends[1], POLLOUT, 0};
      if (out.ends[0] >= 0) fds[count++] = {out.ends[0], POLLIN, 0};
      if (err.ends[0] >= 0) fds[count++] = {err.ends[0], POLLIN, 0};
      const int ready = ::poll(fds, count, int(std::min<int64_t>(left.count(), 1000)));
      if (ready < 0 && errno != EINTR) break;
      for (nfds_t i = 0; ready > 0 && i < count; ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == in.ends[1]) {
          const ssize_t n = ::write(in.ends[1], input.data() + written, input.size() - written);
          if (n > 0) written += size_t(n);
          if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.close(1);
        } else if (fds[i].fd == out.ends[0]) {
          if (!drain(out.ends[0], run.output, outputCeiling, over)) out.close(0);
        } else if (!drain(err.ends[0], run.errors, outputCeiling, over)) {
          err.close(0);
        }
      }
      if (over) break;
    }
    in.close(1);
  }
  // A program that closed its outputs may still run: its end is waited for
  // within the same limit.
  int status = 0;
  bool ended = false;
  while (!timedOut && !over) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    const struct timespec pause = {0, 2000000};
    ::nanosleep(&pause, nullptr);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (timedOut) {
    run.end = ChildProgramEnd::TimedOut;
  } else if (over) {
    run.end = ChildProgramEnd::TooMuchOutput;
  } else if (WIFEXITED(status)) {
    run.end = ChildProgramEnd::Exited;
    run.exitCode = WEXITSTATUS(status);
  } else {
    run.end = ChildProgramEnd::Signalled;
  }
  return run;
}

std::string describeChildProgramEnd(const ChildProgramRun& run) {
  switch (run.end) {
    case ChildProgramEnd::Exited:
      return "exited with status " + std::to_string(run.exitCode);
    case ChildProgramEnd::NotFound:
      return "was not found";
    case ChildProgramEnd::StartFailed:
      return "could not be started";
    case ChildProgramEnd::TimedOut:
      return "did not end in time and was stopped";
    case ChildProgramEnd::TooMuchOutput:
      return "wrote more than was expected and was stopped";
    case ChildProgramEnd::Signalled:
      return "was ended by a signal";
  }
  return "ended";
}

}  // namespace platform
