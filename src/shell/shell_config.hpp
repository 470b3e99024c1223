#pragma once

// The fixed configuration of the desktop application: its identity, its one window and the
// content security policy of the web content. Compiled in; nothing of it is read at run time.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace tavrel::shell {

// The origin the front end is served from (a custom scheme answered from memory).
inline constexpr const char* kAppScheme = "tavrel";
inline constexpr const char* kAppHost = "localhost";
inline constexpr const char* kAppOrigin = "tavrel://localhost";

struct WindowConfig {
  std::string label;
  std::string title;
  std::string start_page;  // a path of the embedded front end
  int width = 0;           // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys = false;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_authors;
  std::string package_description;
  std::vector<WindowConfig> windows;  // the first one is the main window
  std::string content_security_policy;
};

// The configuration record as the program carries it.
ShellConfig default_shell_config();

// The policy sent with every page: the record's policy plus the directives that shut frames,
// plug-ins and base-URL changes out.
std::string served_content_security_policy(const ShellConfig& config);

// Builds the record on a thread of its own with an 8 MiB stack and waits for it.
// Fails with "unable to create thread with 8MiB stack" when that thread cannot be started.
Result<ShellConfig> build_shell_config();

}  // namespace tavrel::shell
