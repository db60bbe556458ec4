/*
 * Answers browser requests from the asset tree, or with a built-in HTML page that names the log
 * directory. A request path becomes a tree name, falls back to index.html when it names no file,
 * and the name finally used decides the content type. For index.html the base element is then
 * rewritten from the raw request path, so relative addresses in the page lead back to the
 * dashboard's root.
 */
#include "server/web_ui.h"

#include "server/response.h"

namespace ovk::server {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a name
  // shorter than the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  // One pass over the input, so the "&" of an entity just written is not escaped again: a<b&c
  // becomes a&lt;b&amp;c.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view contentTypeFor(std::string_view name) {
  if (endsWith(name, ".html")) return "text/html; charset=utf-8";
  if (endsWith(name, ".js")) return "application/javascript";
  if (endsWith(name, ".css")) return "text/css";
  if (endsWith(name, ".svg")) return "image/svg+xml";
  if (endsWith(name, ".png")) return "image/png";
  if (endsWith(name, ".json")) return "application/json";
  return "application/octet-stream";
}

std::string relativeBase(std::string_view rawPath) {
  std::string base;
  // Starts at 1 to skip the leading "/": "/runs/7" gives "../" and "/a/b/c" gives "../../". An
  // encoded %2F adds no step, as browsers do not treat it as a separator either.
  for (size_t i = 1; i < rawPath.size(); ++i)
    if (rawPath[i] == '/') base += "../";
  return base.empty() ? "./" : base;
}

void serveWebUI(const AssetTree& tree, const Request& req, Response& res) {
  std::string_view path = req.path;
  std::string_view name = path == "/" ? std::string_view("index.html") : path.substr(1);
  if (tree.stat(name) != AssetTree::Kind::File) name = "index.html";
  auto data = tree.read(name);
  // Reached without data when index.html itself cannot be read, which is a 404.
  if (!data) {
    writeNotFound(res);
    return;
  }
  setHeader(res, "Content-Type", std::string(contentTypeFor(name)));
  res.status = 200;
  res.body.assign(data->data(), data->size());
  // Tests the name after the fallback, so a page route such as "/runs/7" also gets its base
  // address set.
  if (name != "index.html") return;
  // Replaces the first placeholder only; a page without one is sent unchanged.
  if (auto at = res.body.find(kBaseElement); at != std::string::npos)
    res.body.replace(at, kBaseElement.size(), R"(<base href=")" + relativeBase(req.rawPath) + R"(" />)");
}

std::string statusPageHtml(std::string_view logdir) {
  std::string dir = htmlEscape(logdir);
  return R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>orvik Local Viewer</title>
<style>
body { font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; max-width: 800px; margin: 40px auto; padding: 0 20px; line-height: 1.5; }
code { background: #f0f0f0; padding: 2px 6px; border-radius: 3px; }
pre { background: #f0f0f0; padding: 12px 16px; border-radius: 4px; overflow-x: auto; }
.status { color: #16a34a; font-weight: 600; }
</style>
</head>
<body>
<h1>orvik Local Viewer</h1>
<p class="status">Server is running.</p>
<p>The web UI is not embedded in this build. You can:</p>
<ol>
<li>Run the web UI separately with <code>cd web &amp;&amp; npm install &amp;&amp; npm run dev</code></li>
<li>Or use the API directly at <code>/api/v1</code></li>
</ol>
<h2>API Endpoints</h2>
<pre>
GET /api/v1/config                    Server configuration
GET /api/v1/projects                  List all projects
GET /api/v1/projects/:slug/runs       List runs in a project
GET /api/v1/runs/:id                  Get run details
GET /api/v1/runs/:id/metrics          List metric names
GET /api/v1/runs/:id/metrics/latest   Get latest values
GET /api/v1/runs/:id/metrics/:name    Get metric series
</pre>
<h2>Log Directory</h2>
<p><code>)" + dir + R"(</code></p>
</body>
</html>
)";
}

void statusPage(std::string_view logdir, Response& res) {
  setHeader(res, "Content-Type", "text/html");
  res.status = 200;
  res.body = statusPageHtml(logdir);
}

}  // namespace ovk::server
