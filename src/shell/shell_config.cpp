/*
 * Builds the application's fixed configuration record and the content security policy sent with
 * its pages. default_shell_config fills in the identity, one main window and the base policy, and
 * served_content_security_policy appends the lock-down directives to whatever policy the record
 * holds. build_shell_config runs default_shell_config on a separate pthread with an 8 MiB stack
 * and joins it before reading the result. A thread that cannot start, or an exception inside it,
 * becomes a failed Result.
 */
#include "shell/shell_config.hpp"

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

namespace tavrel::shell {

namespace {

// 8 × 1024 × 1024 = 8,388,608 bytes.
constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

constexpr const char* kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: data:; connect-src 'self' ipc:";
// Joined after "; ", so the served policy reads "…connect-src 'self' ipc:; frame-src 'none'; …".
constexpr const char* kLockDown = "frame-src 'none'; object-src 'none'; base-uri 'none'";

// Lives on the caller's stack; the thread writes it and the caller reads it only after
// pthread_join.
struct ConfigJob {
  std::optional<ShellConfig> config;
};

void* build_on_thread(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->config = default_shell_config();
  } catch (const std::exception&) {
    // A thread's entry point: nothing may leave it; no configuration is the failure.
    job->config.reset();
  }
  return nullptr;
}

}  // namespace

ShellConfig default_shell_config() {
  ShellConfig config;
  config.product_name = "Tavrel Orvanta";
  config.version = TAVREL_VERSION;
  config.identifier = "com.tavrel.orvanta";
  config.package_name = "tavrel-orvanta";
  config.package_authors = "Tavrel";
  config.package_description = "Tavrel Orvanta — Gestion des Employés";

  WindowConfig main;
  main.label = "main";
  main.title = "Tavrel Orvanta";
  main.start_page = "/index.html";
  main.width = 1366;
  main.height = 768;
  main.min_width = 1100;
  main.min_height = 650;
  config.windows.push_back(main);

  config.content_security_policy = kPolicy;
  return config;
}

std::string served_content_security_policy(const ShellConfig& config) {
  return config.content_security_policy + "; " + kLockDown;
}

Result<ShellConfig> build_shell_config() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fail(std::string("unable to create thread with 8MiB stack"));
  ConfigJob job;
  pthread_t thread;
  // The && short-circuits, so no thread is created when the stack size is refused.
  const bool started = pthread_attr_setstacksize(&attr, kConfigThreadStack) == 0 &&
                       pthread_create(&thread, &attr, &build_on_thread, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fail(std::string("unable to create thread with 8MiB stack"));
  // Must come before reading job or returning, since the thread writes into the caller's stack
  // frame.
  pthread_join(thread, nullptr);
  // An empty optional here means default_shell_config threw.
  if (!job.config) return fail(std::string("the generated application context failed during its creation"));
  return std::move(*job.config);
}

}  // namespace tavrel::shell
