#pragma once

// The embedded front end: which file answers a request path, and with which content type.

#include <string>
#include <string_view>

namespace tavrel::shell {

// The resource path of the embedded front end.
inline constexpr const char* kFrontendResourceRoot = "/com/tavrel/orvanta/frontend";

// The front-end file a request path asks for ("/" → "/index.html"). Paths that could step out of
// the front end's root ("..", "//", a back slash, a NUL) are answered with "/index.html" too.
std::string asset_path_for_request(std::string_view request_path);

// The content type sent for a front-end file, by its extension.
std::string content_type_for(std::string_view asset_path);

}  // namespace tavrel::shell
