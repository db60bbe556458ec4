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
// names that are not valid tree names and for missing files. In an index.html that holds
// kBaseElement, the element's address becomes relativeBase(raw path): the page then finds
// its assets, API and routes under whatever prefix a reverse proxy put in front of the path
// it asked for, whether the proxy strips the prefix or not.
void serveWebUI(const AssetTree& tree, const Request& req, Response& res);
// The placeholder the built dashboard's index.html carries in its <head>.
inline constexpr std::string_view kBaseElement = R"(<base href="/" />)";
// The way from a raw (still encoded) request path back up to the dashboard's root: "./" for
// "/" and "/runs", "../" for "/runs/ID", one "../" per "/" after the first.
std::string relativeBase(std::string_view rawPath);
// `statusPage`: the "orvik Local Viewer" page naming the log directory.
void statusPage(std::string_view logdir, Response& res);
std::string statusPageHtml(std::string_view logdir);

}  // namespace ovk::server
