#pragma once
// Serving of the embedded dashboard (single-page application: unknown paths get
// index.html) and the status page shown when no dashboard is embedded.
#include <string>
#include <string_view>

#include "server/asset_tree.h"
#include "server/request.h"

namespace ovk::server {

// The content type of a served file, from the end of its name.
std::string_view contentTypeFor(std::string_view name);
// `serveWebUI`: the file named by the decoded path, index.html for "/", for folders, for
// names that are not valid tree names and for missing files.
void serveWebUI(const AssetTree& tree, const Request& req, Response& res);
// `statusPage`: the "orvik Local Viewer" page naming the log directory.
void statusPage(std::string_view logdir, Response& res);
std::string statusPageHtml(std::string_view logdir);

}  // namespace ovk::server
