#pragma once
// The terminal UI's root model: screen size, error line, header and status bar around the
// browser model.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/api.h"
#include "termui/program_cmd.h"
#include "termui/zone.h"
#include "tui/main_model.h"

namespace ovk::tui {

class App {
 public:
  std::shared_ptr<client::API> client;
  std::string dashboardURL;  // opened by "o"; empty: no dashboard
  int width = 0;             // 0 until the first window-size message
  int height = 0;
  MainModel main;
  std::optional<Error> err;           // shown in place of the status bar
  std::optional<std::string> notice;  // shown there when no error is
  bool keysShown = false;             // the list of every key ("?") in place of the panels
  // Starts the desktop's URL opener; replaceable so tests see what would be opened.
  std::function<void(const std::string&)> opener;

  // Enter the alternate screen, load the teams, start the 2-second tick.
  Cmd Init() const;
  std::pair<App, Cmd> Update(const Msg& msg) &&;
  // The whole screen and where its mouse zones are.
  termui::Frame View() const;

  std::string renderHeader() const;
  std::string renderStatusBar() const;
  // "Error: <message>" on one line, display-safe and cut to the width.
  std::string renderErrorLine() const;
  std::string renderNotice() const;
  std::string renderKeys() const;
  // The status bar while a kind of periodic reload fails: why, until one of it succeeds.
  std::string renderRefreshFailure() const;
};

// An App on `client` that opens `dashboardURL` with "o".
App New(std::shared_ptr<client::API> client, std::string dashboardURL);

// The 2-second timer that drives the spinner and the periodic refresh.
Cmd tickCmd();

}  // namespace ovk::tui
