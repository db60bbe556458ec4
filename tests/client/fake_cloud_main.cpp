// ovk-fake-cloud: the fake cloud as a program, for end-to-end tests of the cloud command.
//
//   ovk-fake-cloud --port-file F [--log F] [--key K] [--me-status N] [--me BODY]
//                  [--teams-status N] [--teams BODY]
//
// Answers GET /api/v1/auth/me and GET /api/v1/teams; a bearer key other than --key (when
// given) gets 401 everywhere. Each request is appended to --log as
// "METHOD TARGET|AUTHORIZATION". Runs until killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "fake_cloud.h"

using ovk::testing::FakeCloud;
using ovk::testing::Reply;
using ovk::testing::SeenRequest;

int main(int argc, char** argv) {
  std::string portFile, logFile, key;
  std::string me = R"({"email":"dev@example.com","name":"Dev"})";
  std::string teams = "[]";
  int meStatus = 200, teamsStatus = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--port-file") portFile = v;
    else if (a == "--log") logFile = v;
    else if (a == "--key") key = v;
    else if (a == "--me") me = v;
    else if (a == "--me-status") meStatus = std::atoi(v.c_str());
    else if (a == "--teams") teams = v;
    else if (a == "--teams-status") teamsStatus = std::atoi(v.c_str());
    else {
      std::fprintf(stderr, "ovk-fake-cloud: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (portFile.empty()) {
    std::fprintf(stderr, "ovk-fake-cloud: --port-file is required\n");
    return 2;
  }

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server threads inherit the mask

  std::mutex logMu;
  FakeCloud cloud;
  cloud.setHandler([&](const SeenRequest& r) {
    if (!logFile.empty()) {
      std::lock_guard lock(logMu);
      std::ofstream(logFile, std::ios::app) << r.method << " " << r.target << "|" << r.authorization << "\n";
    }
    if (!key.empty() && r.authorization != "Bearer " + key) return Reply{401, R"({"error":"invalid api key"})"};
    if (r.path == "/api/v1/auth/me") return Reply{meStatus, me};
    if (r.path == "/api/v1/teams") return Reply{teamsStatus, teams};
    return Reply{404, R"({"error":"not found"})"};
  });
  {
    std::string tmp = portFile + ".tmp";
    std::ofstream(tmp) << cloud.port() << "\n";
    std::rename(tmp.c_str(), portFile.c_str());
  }
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
