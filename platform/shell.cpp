/*
 * Records start and shell requests in place of carrying them out. startProcess and ShellExecuteA
 * each build a ShellRequest and append it to one process-wide list, which the test functions read
 * or empty. Whatever touches that shared state holds its mutex, so requests from several threads
 * are listed in the order they got it.
 */
#include "platform/shell.h"

#include <mutex>

namespace platform {
namespace {

struct ShellState {
  std::mutex lock;
  bool unavailable = false;
  std::vector<test::ShellRequest> requests;
};

ShellState& shell() {
  static ShellState state;
  return state;
}

}  // namespace

bool startProcess(const std::string& program, const std::vector<std::string>& arguments,
                  int show) {
  std::lock_guard<std::mutex> guard(shell().lock);
  if (shell().unavailable || program.empty()) return false;
  test::ShellRequest request;
  request.kind = test::ShellRequest::Process;
  request.program = program;
  request.arguments = arguments;
  request.show = show;
  shell().requests.push_back(std::move(request));
  return true;
}

// A refusal gives 2 and a recorded request 33, the lowest value that counts as success.
intptr_t ShellExecuteA(void*, const char* verb, const char* target, const char* parameters,
                       const char*, int show) {
  std::lock_guard<std::mutex> guard(shell().lock);
  if (shell().unavailable || !target || !*target) return SE_ERR_FNF;
  test::ShellRequest request;
  request.kind = test::ShellRequest::Shell;
  request.program = target;
  // The parameter text stays one element, unsplit: "a b" is recorded as a single argument.
  if (parameters && *parameters) request.arguments.push_back(parameters);
  request.verb = verb ? verb : "";
  request.show = show;
  shell().requests.push_back(std::move(request));
  return SHELL_RESULT_OK_ABOVE + 1;
}

namespace test {

std::vector<ShellRequest> shellRequests() {
  std::lock_guard<std::mutex> guard(shell().lock);
  return shell().requests;
}

// Leaves `unavailable` as it is, so a test that set it must also reset it.
void clearShellRequests() {
  std::lock_guard<std::mutex> guard(shell().lock);
  shell().requests.clear();
}

int processesStarted() { return 0; }

void setShellUnavailable(bool unavailable) {
  std::lock_guard<std::mutex> guard(shell().lock);
  shell().unavailable = unavailable;
}

}  // namespace test

}  // namespace platform
