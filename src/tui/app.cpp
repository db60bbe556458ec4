/*
 * Puts a frame around the browser model: a header on top, one bottom line below, and the browser
 * or the list of keys between them. Messages reach Update first, which keeps the screen size,
 * error, notice and key-list state, then passes them on to the browser unless a key was used up
 * here. Timers come back as messages, so an error or notice is cleared by a later ClearErrorMsg
 * and the tick renews itself. View reads that state, joins the three parts and scans the joined
 * text for mouse zones.
 */
#include "tui/app.h"

#include <chrono>

#include "common/desktop.h"
#include "common/display_text.h"
#include "termui/layout.h"
#include "termui/width.h"
#include "tui/key_hints.h"
#include "tui/panel_box.h"
#include "tui/styles.h"

namespace ovk::tui {

using namespace std::chrono_literals;
using termui::Style;

App New(std::shared_ptr<client::API> client, std::string dashboardURL) {
  App a;
  // The client goes to the browser model before it is moved into the App; in the other order
  // NewMain would get a null pointer.
  a.main = NewMain(client);
  a.client = std::move(client);
  a.dashboardURL = std::move(dashboardURL);
  a.opener = ovk::openURL;
  return a;
}

Cmd tickCmd() {
  return termui::Tick(2s, [] { return Msg(TickMsg{}); });
}

Cmd App::Init() const {
  return termui::Batch({termui::EnterAltScreen(), main.loadTeams(), tickCmd()});
}

// Works on the App it is called on and moves it into the result, so the caller must go on with the
// returned App.
std::pair<App, Cmd> App::Update(const Msg& msg) && {
  App& a = *this;
  Cmd timer;
  if (std::any_cast<ClearErrorMsg>(&msg)) {
    a.err.reset();
    a.notice.reset();
  } else if (auto* n = std::any_cast<NoticeMsg>(&msg)) {
    a.notice = n->Text;
    timer = termui::Tick(4s, [] { return Msg(ClearErrorMsg{}); });
  } else if (auto* k = std::any_cast<termui::KeyMsg>(&msg)) {
    // Tested before the key list and the prompts, so ctrl+c quits from either of them.
    if (k->Key == "ctrl+c") return {std::move(a), termui::Quit()};
    // Any key closes the list of keys.
    if (a.keysShown) {
      // The closing key ends here: pressing "q" with the list open closes the list and does not
      // quit.
      a.keysShown = false;
      return {std::move(a), Cmd()};
    }
    // While a prompt is open, letters are text.
    if (!a.main.promptOpen()) {
      if (k->Key == "?") {
        a.keysShown = true;
        return {std::move(a), Cmd()};
      }
      if (k->Key == "q") return {std::move(a), termui::Quit()};
      if (k->Key == "o" && !a.dashboardURL.empty() && a.opener) a.opener(a.dashboardURL);
    }
  } else if (auto* w = std::any_cast<termui::WindowSizeMsg>(&msg)) {
    a.width = w->Width;
    a.height = w->Height;
    // The header and the bottom line take one row each, so a 24-row screen leaves the browser 22.
    a.main = std::move(a.main).SetSize(a.width, a.height - 2);
  } else if (auto* e = std::any_cast<ErrorMsg>(&msg)) {
    a.err = e->Err;
    timer = termui::Tick(4s, [] { return Msg(ClearErrorMsg{}); });
  } else if (std::any_cast<TickMsg>(&msg)) {
    // Each TickMsg starts the next timer; without this the periodic refresh would stop after one
    // beat.
    timer = tickCmd();
  }
  // Messages handled above arrive here too, apart from the keys that returned early, so the
  // browser also sees ticks, errors and resizes.
  auto [next, cmd] = std::move(a.main).Update(msg);
  a.main = std::move(next);
  return {std::move(a), termui::Batch({timer, cmd})};
}

std::string App::renderHeader() const {
  return Style().width(width).render(termui::truncateWidth(HeaderStyle.render(" orvik "), width));
}

std::string App::renderStatusBar() const {
  // The browser's help bar shows smoothing and the filter; "?" lists every key.
  std::string line = renderHints({{"q", " quit"},
                                  {"r", " refresh"},
                                  {"t", " switch style"},
                                  {"space", " compare run"},
                                  {"c", " clear compare"},
                                  {"o", " open web"},
                                  {"?", " keys", true}},
                                 width, "  ");
  return Style().width(width).foreground("245").render(line);
}

std::string App::renderKeys() const {
  std::string body;
  // Right-aligns the keys in 14 columns: "enter" is 5 wide and gets 9 spaces. The max keeps a
  // longer key from turning a negative count into a huge size_t.
  for (const auto& k : everyKey())
    body += std::string(size_t(std::max(0, 14 - termui::stringWidth(k.key))), ' ') +
            HelpKeyStyle.render(std::string(k.key)) + "  " + HelpDescStyle.render(std::string(k.desc)) + "\n";
  body += "\n" + HelpDescStyle.render("any key closes this list");
  return renderPanelBox(width, height - 2, "62", "Keys", body);
}

std::string App::renderRefreshFailure() const {
  // Needs at least one entry in reloadFailures, which View checks before calling; with several
  // failures the first in the container is shown.
  const std::string line =
      termui::truncateWidth("Not refreshed: " + displayCell(main.reloadFailures.begin()->second.message()), width);
  return Style().width(width).foreground("214").render(line);
}

std::string App::renderErrorLine() const {
  const std::string line = termui::truncateWidth("Error: " + displayCell(err ? err->message() : ""), width);
  return Style().width(width).foreground("203").render(line);
}

std::string App::renderNotice() const {
  // Reads the notice without a check, so it may be called only while one is set, as View does.
  return Style().width(width).foreground("214").render(termui::truncateWidth(displayCell(*notice), width));
}

termui::Frame App::View() const {
  if (width == 0) return {"Loading...", {}};
  // One line serves four uses, in this order: error, notice, failed reload, key hints.
  std::string bottom = err                           ? renderErrorLine()
                       : notice                      ? renderNotice()
                       : !main.reloadFailures.empty() ? renderRefreshFailure()
                                                     : renderStatusBar();
  const Drawn browser = keysShown ? Drawn{renderKeys()} : main.View();
  // The parts are joined before the scan because zones are screen cells; scanning the browser
  // alone would place its zones without the header above it.
  termui::Frame frame = termui::Scan(termui::joinVertical(termui::Left, {renderHeader(), browser.text, bottom}));
  main.placePlotZone(frame.Zones, browser);
  return frame;
}

}  // namespace ovk::tui
