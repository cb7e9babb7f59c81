#include "studies/common/study_runner.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "common/whole_file.hpp"

namespace bemhom {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string ClockText(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char buf[40];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}


// The status of a finished run from its wait status.
std::string RunStatus(int waitStatus, bool timedOut, double timeout, const std::string& folder) {
  std::string status;
  if (timedOut) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "time limit of %g s exceeded", timeout);
    return buf;
  }
  if (WIFEXITED(waitStatus)) {
    const int code = WEXITSTATUS(waitStatus);
    switch (code) {
      case 0: {
        std::string text, why;
        EffectiveConstants k;
        if (ReadWholeFile(folder + "/" + kCellHomogenisation, &text) && ParseHomogenisationText(text, &k, &why))
          return "ok";
        status = "no constants written (exit 0)";
        break;
      }
      case 1: status = "deck refused (exit 1)"; break;
      case 2: status = "no sound solution (exit 2)"; break;  // the solver failed, or the constants show an unresolved cell
      case 3: status = "internal error (exit 3)"; break;
      case 127: status = "bemhom could not be started (exit 127)"; break;
      default: status = "exit " + std::to_string(code); break;
    }
  } else if (WIFSIGNALED(waitStatus)) {
    const int sig = WTERMSIG(waitStatus);
    const char* name = ::sigabbrev_np(sig);
    status = "crashed (signal " + std::to_string(sig) + (name ? std::string(", SIG") + name : std::string()) + ")";
  } else {
    status = "ended in an unknown way";
  }
  const std::string last = LastConsoleLine(folder);
  return last.empty() ? status : status + ": " + last;
}

int RecordedExit(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return -WTERMSIG(waitStatus);
  return -1;
}

// The signals the pool waits for. While it runs they are blocked and taken with
// sigtimedwait; a handler that does nothing makes sure a blocked SIGCHLD is kept
// pending. SIGINT is taken only when it is not ignored (a study started in the
// background by a shell keeps ignoring it, as the shell intends).
void Noop(int) {}

class SignalScope {
 public:
  SignalScope() {
    sigemptyset(&set_);
    const int signals[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP};
    for (int s : signals) {
      struct sigaction now {};
      ::sigaction(s, nullptr, &now);
      if (s == SIGINT && now.sa_handler == SIG_IGN) continue;
      struct sigaction act {};
      act.sa_handler = Noop;
      sigemptyset(&act.sa_mask);
      ::sigaction(s, &act, nullptr);
      saved_.emplace(s, now);
      sigaddset(&set_, s);
    }
    ::sigprocmask(SIG_BLOCK, &set_, &old_);
  }
  ~SignalScope() {
    // Signals still pending are taken here, so that none is delivered to the restored
    // default action (which would end the program before the results are written).
    struct timespec zero {};
    while (::sigtimedwait(&set_, nullptr, &zero) > 0) {
    }
    for (const auto& [s, act] : saved_) ::sigaction(s, &act, nullptr);
    ::sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
  const sigset_t& set() const { return set_; }
  const sigset_t& old() const { return old_; }

 private:
  sigset_t set_;
  sigset_t old_;
  std::map<int, struct sigaction> saved_;
};

// The environment of a cell: this process's, with BEMHOM_THREADS set to the cores' share
// of one job when the user has not set it. Cells that run at once would otherwise each
// start a solver thread per core and take the cores from one another.
std::vector<std::string> CellEnvironment(int jobs) {
  std::vector<std::string> env;
  bool threadsSet = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    env.emplace_back(*e);
    if (env.back().rfind("BEMHOM_THREADS=", 0) == 0) threadsSet = true;
  }
  if (!threadsSet) env.push_back("BEMHOM_THREADS=" + std::to_string(std::max(1, UsableProcessors() / std::max(1, jobs))));
  // The cells of a study use the block solver unless the user chose one.
  if (std::getenv("BEMHOM_SOLVER") == nullptr) env.push_back("BEMHOM_SOLVER=blocks");
  return env;
}

// Starts bemhom in `folder` with the environment `env`: the deck name on its standard
// input (a pipe filled before the fork), its console output to console.txt. Returns the
// process id, or -1.
pid_t StartCell(const std::string& bemhom, const std::string& folder, const std::vector<std::string>& env,
                const sigset_t& childMask) {
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) return -1;
  const std::string name = std::string(kCellDeck) + "\n";
  if (::write(answer[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
    ::close(answer[0]);
    ::close(answer[1]);
    return -1;
  }
  ::close(answer[1]);
  const std::string console = folder + "/" + kCellConsole;
  const char* argv[] = {bemhom.c_str(), nullptr};
  std::vector<const char*> envp;
  for (const std::string& e : env) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::sigprocmask(SIG_SETMASK, &childMask, nullptr);
    const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(answer[0], 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(out, 2) < 0)
      ::_exit(127);
    ::execve(bemhom.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp.data()));
    ::_exit(127);
  }
  ::close(answer[0]);
  return pid;
}

// A fresh folder for the cell: whatever an earlier run left is removed first, so that
// no old result file can pass for a result of this run.
std::string PrepareCellFolder(const std::string& folder, const StudyCell& cell) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(fs::path(folder) / "result", ec);
  if (ec) return "cannot create " + folder + ": " + ec.message();
  return WriteFileWhole(folder + "/" + kCellDeck, LayeredCellDeck(cell.cell));
}

}  // namespace

std::string LastConsoleLine(const std::string& folder) {
  std::string text;
  if (!ReadWholeFile(folder + "/" + kCellConsole, &text)) return "";
  std::istringstream in(text);
  std::string last;
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    last = line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
  }
  if (last.size() > 200) last = last.substr(0, 197) + "...";
  return last;
}

int ConsoleWarnings(const std::string& folder) {
  std::string text;
  if (!ReadWholeFile(folder + "/" + kCellConsole, &text)) return 0;
  std::istringstream in(text);
  std::set<std::string> seen;
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find_first_not_of(" \t");
    const std::size_t b = line.find_last_not_of(" \t\r");
    if (a != std::string::npos && line.compare(a, 7, "Warning") == 0) seen.insert(line.substr(a, b - a + 1));
  }
  return static_cast<int>(seen.size());
}

std::string CellFolder(const std::string& out, const std::string& name) {
  return (fs::path(out) / "cells" / name).string();
}

CellOutcome ReadCellOutcome(const std::string& out, const StudyCell& cell) {
  CellOutcome o;
  const std::string folder = CellFolder(out, cell.name);
  std::string text;
  CellRecord record;
  if (!ReadWholeFile(folder + "/" + kCellRecord, &text) || !ParseCellRecord(text, &record)) return o;
  std::string deck;
  if (!ReadWholeFile(folder + "/" + kCellDeck, &deck) || deck != LayeredCellDeck(cell.cell)) return o;
  o.finished = true;
  o.status = record.status;
  o.seconds = record.seconds;
  o.warnings = record.status == "ok" ? ConsoleWarnings(folder) : 0;
  if (record.status == "ok") {
    std::string why;
    if (ReadWholeFile(folder + "/" + kCellHomogenisation, &text) && ParseHomogenisationText(text, &o.constants, &why)) {
      o.haveConstants = true;
      std::string json;
      if (ReadWholeFile(folder + "/" + kCellHomogenisation + ".json", &json))
        o.haveCoupling = ParseCouplingJson(json, &o.coupling, &why);
    } else {
      o.finished = false;  // the results are gone or damaged: run it again
      o.status = "not run";
    }
  }
  return o;
}

bool CellComplete(const std::string& out, const StudyCell& cell) {
  const CellOutcome o = ReadCellOutcome(out, cell);
  return o.finished && o.status == "ok" && o.haveConstants;
}

int UsableProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

RunReport RunStudyCells(const std::string& out, const StudyTable& table, const std::vector<std::size_t>& indices,
                        const RunOptions& options, std::ostream& progress) {
  RunReport report;
  std::vector<std::size_t> todo;
  for (std::size_t i : indices)
    if (!CellComplete(out, table.cells[i])) todo.push_back(i);
  const std::size_t total = todo.size();
  if (total == 0) return report;

  struct Running {
    std::size_t cell;
    Clock::time_point start;
    bool timedOut = false;
    bool stopped = false;
  };
  std::map<pid_t, Running> running;
  const int jobs = std::max(1, options.jobs);
  const std::vector<std::string> cellEnvironment = CellEnvironment(jobs);
  const Clock::time_point begin = Clock::now();
  std::size_t next = 0, done = 0;
  const int width = static_cast<int>(std::to_string(total).size());

  SignalScope signals;
  auto stopAll = [&](int sig) {
    for (auto& [pid, r] : running) {
      r.stopped = true;
      ::kill(pid, sig);
    }
  };
  auto finish = [&](pid_t pid, int waitStatus) {
    const auto it = running.find(pid);
    if (it == running.end()) return;
    const Running r = it->second;
    running.erase(it);
    if (!r.timedOut && WIFSIGNALED(waitStatus)) {
      const int sig = WTERMSIG(waitStatus);
      if (r.stopped || sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
        // Ended by the study's stop, or from outside as the study itself is about to
        // be: not a failure of the cell, which leaves no record and runs again next
        // time. (A cell that ended on its own just before the stop keeps its record.)
        if (!report.interrupted) {
          report.interrupted = true;
          stopAll(SIGTERM);
        }
        return;
      }
    }
    const StudyCell& cell = table.cells[r.cell];
    const std::string folder = CellFolder(out, cell.name);
    CellRecord record;
    record.seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
    record.status = RunStatus(waitStatus, r.timedOut, options.timeout, folder);
    record.exitStatus = RecordedExit(waitStatus);
    const std::string why = WriteFileWhole(folder + "/" + kCellRecord, CellRecordText(record));
    if (!why.empty()) record.status = "not recorded: " + why;
    ++done;
    ++report.ran;
    if (record.status != "ok") ++report.failed;
    const double elapsed = SecondsSince(begin);
    const double left = elapsed / static_cast<double>(done) * static_cast<double>(total - done);
    char head[64];
    std::snprintf(head, sizeof head, "[%*zu/%zu] ", width, done, total);
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", record.seconds);
    // A run that finished with warnings (a mesh that leaves a constant uncertain) says so
    // on its line; the warnings themselves are in its console.
    const int warnings = record.status == "ok" ? ConsoleWarnings(folder) : 0;
    std::string warned;
    if (warnings > 0)
      warned = " (" + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") + " in " + folder + "/" +
               kCellConsole + ")";
    progress << head << cell.name << ": " << record.status << ", " << time << warned << "; elapsed "
             << ClockText(elapsed) << ", about " << ClockText(left) << " left\n";
    progress.flush();
  };

  while (true) {
    while (!report.interrupted && report.error.empty() && running.size() < static_cast<std::size_t>(jobs) && next < total) {
      const std::size_t c = todo[next++];
      const std::string folder = CellFolder(out, table.cells[c].name);
      std::string why = PrepareCellFolder(folder, table.cells[c]);
      const pid_t pid = why.empty() ? StartCell(options.bemhom, folder, cellEnvironment, signals.old()) : -1;
      if (pid < 0) {
        // A folder that cannot be written or a process that cannot be made: no cell
        // after this one would fare better. The running ones finish.
        report.error = "cannot start the cell " + table.cells[c].name + ": " +
                       (why.empty() ? std::string(std::strerror(errno)) : why);
        next = total;
        break;
      }
      running.emplace(pid, Running{c, Clock::now()});
    }
    if (running.empty()) break;

    // Wait for a child to end, a stop signal, or the nearest time limit.
    double wait = 3600.0;
    if (options.timeout > 0) {
      for (const auto& [pid, r] : running)
        if (!r.timedOut) wait = std::min(wait, options.timeout - SecondsSince(r.start));
    }
    wait = std::max(wait, 0.0);
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(wait);
    ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
    siginfo_t info;
    const int sig = ::sigtimedwait(&signals.set(), &info, &ts);
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
      if (report.interrupted) {
        stopAll(SIGKILL);  // asked twice
      } else {
        report.interrupted = true;
        stopAll(SIGTERM);
      }
    }
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid <= 0) break;
      finish(pid, status);
    }
    if (options.timeout > 0) {
      for (auto& [pid, r] : running) {
        if (!r.timedOut && !r.stopped && SecondsSince(r.start) >= options.timeout) {
          r.timedOut = true;
          r.stopped = true;
          ::kill(pid, SIGKILL);
        }
      }
    }
  }
  return report;
}

int RunCapturing(const std::vector<std::string>& argv, std::string* output) {
  output->clear();
  int pipeFd[2];
  if (argv.empty() || ::pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    return -1;
  }
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(pipeFd[1], 1) < 0 || ::dup2(pipeFd[1], 2) < 0) ::_exit(127);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output->append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace bemhom
