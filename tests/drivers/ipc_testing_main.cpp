// tavrel-ipc-testing: the headless driver with the test-only commands added (tests only).
// TAVREL_TEST_SESSION_ID, when set, becomes the current session after start-up (sign-in stands
// outside what these tests exercise).

#include <cstdlib>
#include <string>

#include "invoke/invoke_handler.hpp"
#include "app/headless_driver.hpp"
#include "support/test_commands.hpp"

int main(int argc, char** argv) {
  return tavrel::app::run_headless_driver(
      argc, argv, &tavrel::test_support::commands_with_test_commands(), [](tavrel::invoke::AppContext& context) {
        if (const char* id = std::getenv("TAVREL_TEST_SESSION_ID")) {
          (void)tavrel::invoke::set_current_session(context.session, std::string(id));
        }
      });
}
