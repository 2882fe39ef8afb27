/*
 * Runs a program as a child process with a fixed environment, feeding its standard input and
 * collecting its output and error until both close. Run forks, wires three pipes to descriptors 0
 * to 2 and polls them. RunVantile only prepends the binary's path, and StripLogTimes prepares log
 * text for exact comparison.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>

namespace testing_support {

extern "C" char** environ;

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  std::map<std::string, std::string> env;
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env["TZ"] = "UTC";
  if (!options.cwd.empty()) {
    env["HOME"] = options.cwd;
    env["XDG_CACHE_HOME"] = options.cwd + "/.cache";
  }
  for (const auto& [k, v] : options.env) env[k] = v;
  // Removal comes after the additions, so unset_env can also drop PATH, TZ or the cwd-based
  // entries.
  for (const auto& k : options.unset_env) env.erase(k);

  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // O_CLOEXEC closes the pipes' own descriptors at execve, while the dup2 copies on 0 to 2 stay
  // open in the program.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // execve does not search PATH, so argv[0] must be a path. A failed chdir or exec exits with
    // 127, which the program itself could also return.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // SIGPIPE is ignored so that writing to a child that has exited fails instead of ending the test
  // process; the setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.stdin_data.empty()) {
    // With nothing to feed, the child reads end of file at once.
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  // Output, error and input are polled together, so a child blocked on a full output pipe is
  // drained while input is still being fed.
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      out_i = n;
      fds[n++] = {out_pipe[0], POLLIN, 0};
    }
    if (err_open) {
      err_i = n;
      fds[n++] = {err_pipe[0], POLLIN, 0};
    }
    if (in_fd >= 0) {
      in_i = n;
      fds[n++] = {in_fd, POLLOUT, 0};
    }
    if (poll(fds, n, -1) < 0) continue;
    char buf[65536];
    if (out_i >= 0 && fds[out_i].revents) {
      ssize_t r = read(out_pipe[0], buf, sizeof buf);
      if (r <= 0)
        out_open = false;
      else
        result.out.append(buf, r);
    }
    if (err_i >= 0 && fds[err_i].revents) {
      ssize_t r = read(err_pipe[0], buf, sizeof buf);
      if (r <= 0)
        err_open = false;
      else
        result.err.append(buf, r);
    }
    if (in_i >= 0 && fds[in_i].revents) {
      ssize_t w = write(in_fd, options.stdin_data.data() + written, options.stdin_data.size() - written);
      if (w <= 0 || (written += w) == options.stdin_data.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult RunVantile(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{VANTILE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, options);
}

std::string StripLogTimes(const std::string& text) {
  // The multiline flag makes ^ match at each line's start; a line without the stamp is left as it
  // is.
  static const std::regex header(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )", std::regex::multiline);
  return std::regex_replace(text, header, "");
}

}  // namespace testing_support
