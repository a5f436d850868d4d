// The player driven through the course host's headless interface, as a script without a
// browser drives it: created by class id, opened, played, clicked, focused away, and made to
// show a message box.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/host/course_host_process.h"
#include "tests/host/face_png.h"
#include "tests/host/headless_session.h"
#include "tests/support/wav_builder.h"

namespace hosttest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kPlayerClassId = "clsid:D959859E-485F-4C50-9B95-930FB66CB452";
constexpr int kStripTopRow = 3;  // above every bar, where only the two lines show

class HeadlessPlayer : public ::testing::Test, protected HeadlessSession {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("coursehost-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    host_ = std::make_unique<CourseHostProcess>(dir_);
    ASSERT_TRUE(host_->running());
    static_cast<HeadlessSession&>(*this) = HeadlessSession(host_->address());
  }
  void TearDown() override {
    EXPECT_EQ(host_->stop(), 0) << "the host stops cleanly, whatever the test did";
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  void open(const std::string& dialogs) { ASSERT_TRUE(HeadlessSession::open(dialogs)); }
  int createPlayer() { return create(kPlayerClassId); }
  // Opens a 3-second WAV file the way a page does: its path in `filename`, then `openit`.
  void openWav(int id) {
    std::filesystem::create_directories(dir_ / "cache");
    std::vector<std::uint8_t> samples(11025 * 3);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(static_cast<double>(i) * 0.25));
    testsupport::writeFile(dir_ / "cache" / "tone.wav",
                           testsupport::WavBuilder().fmt(1, 11025, 8).data(samples).bytes());
    ok("put",
       {{"id", id}, {"name", "filename"}, {"value", (dir_ / "cache" / "tone.wav").string()}});
    ok("call", {{"id", id}, {"name", "openit"}});
  }
  std::filesystem::path dir_;
  std::unique_ptr<CourseHostProcess> host_;
};

TEST_F(HeadlessPlayer, OpensPlaysFollowsClicksAndStopsWhenFocusLeaves) {
  open("auto");
  const int id = createPlayer();
  EXPECT_EQ(value(id, "Status"), 0);

  openWav(id);
  const Picture opened = face(id);
  ASSERT_EQ(opened.width, 416);
  ASSERT_EQ(opened.height, 137);
  EXPECT_GT(opened.count(kBarGreen), 2000) << "the strip shows the bars";

  // The page calls playit.
  ok("call", {{"id", id}, {"name", "playit"}});
  EXPECT_EQ(value(id, "Status"), 1);
  EXPECT_TRUE(eventually([&] {
    const auto red = face(id).columnsAt(kStripTopRow, kCursorRed);
    return !red.empty() && red.front() > 5;
  })) << "the cursor moves on the face";

  // A press and release on the strip, in face pixels: the start marker moves there.
  event(id, {{"type", "pointerdown"}, {"x", 200}, {"y", 60}});
  event(id, {{"type", "pointerup"}, {"x", 200}, {"y", 60}});
  // The cursor starts on the marker and moves on, uncovering it.
  EXPECT_TRUE(eventually([&] {
    const auto blue = face(id).columnsAt(kStripTopRow, kStartBlue);
    return !blue.empty() && blue.front() == 200;
  })) << "the start marker stands where the strip was clicked";
  EXPECT_EQ(value(id, "Status"), 1) << "a click on the strip plays from there";

  // The scroll bar taking the focus keeps playing; the page taking it stops playback.
  event(id, {{"type", "focus"}, {"child", "HScroll1"}});
  EXPECT_EQ(value(id, "Status"), 1);
  event(id, {{"type", "click"}, {"child", "Command2"}});
  event(id, {{"type", "focus"}, {"child", ""}});
  EXPECT_EQ(value(id, "Status"), 0);
}

TEST_F(HeadlessPlayer, MouseReleaseInPictureUnitsMovesTheStartMarker) {
  open("auto");
  const int id = createPlayer();
  openWav(id);
  // A short file keeps the strip at the window's width, 6195 units over 413 pixels inside a
  // 2-pixel frame: half of it lands at pixel 2 + 206. The marker and the cursor (drawn over
  // it) both go there.
  event(id, {{"type", "mouseup"}, {"child", "Picture1"}, {"x", 3097.5}, {"y", 100}});
  const auto lines = face(id).columnsAt(kStripTopRow, kCursorRed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines.front(), 208, 1);
}

TEST_F(HeadlessPlayer, MessageBoxWaitsForTheAnswerInsideTheCall) {
  open("wait");
  const int id = createPlayer();
  const std::string missing = (dir_ / "missing.wav").string();
  auto call = std::async(std::launch::async, [&] {
    return host_->post("call", {{"session", sessionId()},
                                {"id", id},
                                {"name", "fileload"},
                                {"args", json::array({{{"byRef", true}, {"value", missing}}})}});
  });
  json shown;
  ASSERT_TRUE(eventually([&] {
    shown = ok("dialogs", json::object())["dialogs"];
    return !shown.empty();
  }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["text"].get<std::string>().rfind("Error opening input file, rc = ", 0), 0u)
      << shown.dump();
  EXPECT_EQ(shown[0]["title"], "");
  EXPECT_EQ(shown[0]["flags"], 0);
  EXPECT_EQ(call.wait_for(200ms), std::future_status::timeout) << "the call waits for the box";

  ok("answer", {{"dialog", shown[0]["dialog"]}, {"button", 1}});
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  const auto [status, answer] = call.get();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer["args"][0]["value"], missing);
  EXPECT_EQ(ok("dialogs", json::object())["dialogs"][0]["answered"], true);
}

TEST_F(HeadlessPlayer, ClosingThePageLetsAWaitingCallGoWithAClearError) {
  open("wait");
  const int id = createPlayer();
  auto call = std::async(std::launch::async, [&] {
    return host_->post("call", {{"session", sessionId()},
                                {"id", id},
                                {"name", "fileload"},
                                {"args", json::array({(dir_ / "missing.wav").string()})}});
  });
  ASSERT_TRUE(eventually([&] { return !ok("dialogs", json::object())["dialogs"].empty(); }));
  ok("close", json::object());
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(call.get().first, 410);
  // The host goes on: a new page gets a fresh session and a working control.
  open("auto");
  EXPECT_EQ(value(createPlayer(), "Status"), 0);
}

// Each bad request gets a clear answer and leaves the host and the control working.
TEST_F(HeadlessPlayer, BadRequestsGetClearErrors) {
  open("auto");
  const int id = createPlayer();
  struct Case {
    const char* what;
    std::string op;
    json body;
    int status;
    int number;  // the run-time error, 0 for none
  };
  const Case cases[] = {
      {"unknown class id",
       "create",
       {{"classid", "clsid:00000000-1111-2222-3333-444444444444"}},
       200,
       429},
      {"unknown program id", "create", {{"classid", "nothing.here"}}, 200, 429},
      {"unknown member", "get", {{"id", id}, {"name", "Volume"}}, 200, 438},
      {"method without its argument", "call", {{"id", id}, {"name", "fileload"}}, 200, 450},
      {"text for an Integer", "put", {{"id", id}, {"name", "Status"}, {"value", "loud"}}, 200, 13},
      {"Integer overflow", "put", {{"id", id}, {"name", "Status"}, {"value", 70000}}, 200, 6},
      {"array argument", "call", {{"id", id}, {"name", "GetLaud"}, {"args", {{1, 2}}}}, 200, 13},
      {"unknown child",
       "event",
       {{"id", id}, {"event", {{"type", "click"}, {"child", "Nope"}}}},
       200,
       5},
      {"unknown event", "event", {{"id", id}, {"event", {{"type", "wiggle"}}}}, 200, 5},
      {"unknown control", "get", {{"id", 99}, {"name", "Status"}}, 404, 0},
      {"missing name", "get", {{"id", id}}, 400, 0},
      {"button of the wrong type", "answer", {{"dialog", 1}, {"button", "yes"}}, 400, 0},
      {"event field of the wrong type", "event", {{"id", id}, {"event", {{"type", 5}}}}, 400, 0},
      {"wrong session", "get", {{"id", id}, {"name", "Status"}, {"session", "nope"}}, 410, 0},
  };
  for (const Case& c : cases) {
    json body = c.body;
    if (!body.contains("session")) body["session"] = sessionId();
    const auto [status, answer] = host_->post(c.op, body);
    EXPECT_EQ(status, c.status) << c.what << " " << answer.dump();
    if (c.number != 0) {
      EXPECT_EQ(answer["error"]["number"], c.number) << c.what << " " << answer.dump();
      EXPECT_FALSE(answer["error"]["description"].get<std::string>().empty()) << c.what;
    }
  }
  // Not JSON at all.
  auto client = host_->client();
  const auto res = client.Post(host_->prefix() + "/api/get", "{oops", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  // A second page while this one is open.
  EXPECT_EQ(host_->post("session", json::object()).first, 409);
  // Nothing was left half made: the only control is the first, and it still answers.
  EXPECT_EQ(value(id, "Status"), 0);
  EXPECT_EQ(
      host_->post("get", {{"session", sessionId()}, {"id", id + 1}, {"name", "Status"}}).first,
      404);
}

// Only a client with the launch's token, talking to the host by its loopback name and from
// no foreign origin, gets through.
TEST_F(HeadlessPlayer, RequestsWithoutTokenOrFromElsewhereAreRefused) {
  const std::string good = "127.0.0.1:" + std::to_string(host_->port());
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const std::string p = host_->prefix();
  const Case cases[] = {
      {"the page itself", p + "/", {}, 200},
      {"the page by localhost",
       p + "/",
       {{"Host", "localhost:" + std::to_string(host_->port())}},
       200},
      {"own origin", p + "/bridge.js", {{"Origin", "http://" + good}}, 200},
      {"no token", "/", {}, 403},
      {"wrong token", "/0123456789abcdef0123456789abcdef/", {}, 403},
      {"token as a prefix only", p + "x/", {}, 403},
      {"foreign Host (DNS rebinding)",
       p + "/",
       {{"Host", "attacker.example:" + std::to_string(host_->port())}},
       403},
      {"foreign origin", p + "/bridge.js", {{"Origin", "http://127.0.0.1:1"}}, 403},
      {"opaque origin", p + "/bridge.js", {{"Origin", "null"}}, 403},
      {"cross-site fetch", p + "/", {{"Sec-Fetch-Site", "cross-site"}}, 403},
  };
  for (const Case& c : cases) {
    auto client = host_->client();
    const auto res = client.Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  // A refused request creates nothing: a foreign origin cannot even open a session.
  auto client = host_->client();
  const auto res =
      client.Post(p + "/api/session", {{"Origin", "http://127.0.0.1:1"}}, "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(host_->post("session", json::object()).first, 200);
}

}  // namespace
}  // namespace hosttest
