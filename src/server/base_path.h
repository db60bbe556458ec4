#pragma once
// Serving under a path prefix that a reverse proxy passes on unchanged (`ovk serve
// --base-path /ovk` behind `location /ovk/ { proxy_pass http://127.0.0.1:6767; }`). A proxy
// that strips the prefix needs none of this: the dashboard finds its prefix from the
// <base href> the server writes into its page (web_ui.h) either way.
#include <string>
#include <string_view>

#include "common/error.h"
#include "server/middleware.h"

namespace ovk::server {

// The prefix as given on the command line: "" and "/" mean none (""); otherwise "/" and
// segments of A-Z a-z 0-9 . _ ~ - (neither "." nor ".."), one trailing "/" dropped, as in
// "/ovk" or "/user/ana/proxy/6767". Anything else is an Invalid error naming the rule.
Result<std::string> parseBasePath(std::string_view text);

// The layer for a non-empty prefix ("/ovk"): a path under it ("/ovk/...") goes on with the
// prefix taken off ("/..."); "/ovk" itself is redirected (308) to "/ovk/"; "/health" answers
// as it does without a prefix, for probes on the machine; any other path is 404.
Middleware basePathLayer(std::string prefix);

}  // namespace ovk::server
