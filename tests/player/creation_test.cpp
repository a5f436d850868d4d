/*
 * Tests what a freshly built audiographic control holds: its default settings and FTP fields, a
 * Folderout taken from the shell folders "Cache" registry value, and the design-time geometry of
 * its face. They also test that a second UserControl_Initialize restores the settings but keeps
 * what the page set. Each test writes the registry before constructing the control, because the
 * cache folder is read while the control is built.
 */
#include <gtest/gtest.h>

#include "platform/registry/registry_api.h"
#include "player/audiographic.h"
#include "player/deployment.h"
#include "tests/support/ui_context.h"

namespace {

class Creation : public testing::Test {
 protected:
  // Each test gets its own UI context, and the default Folderout is built from this context's
  // root, so the context must exist before any control is constructed.
  testsupport::UiContext ctx;
};

TEST_F(Creation, DefaultsOfAFreshControl) {
  norrel::audiographic p;
  EXPECT_EQ(p.Status, 0);
  EXPECT_EQ(p.TimeInterval, 50);
  EXPECT_EQ(p.Folderin, "C:\\zel\\student\\");
  EXPECT_TRUE(p.filename.isEmpty());
  EXPECT_EQ(p.remotefile, "");
  EXPECT_TRUE(p.laudbound.isEmpty());
  EXPECT_TRUE(p.Con_laudbound.isEmpty());
  EXPECT_EQ(p.reallenth, 0);
  EXPECT_EQ(p.ftp_url.toString(), norrel::kCourseFtpUrl);
  EXPECT_EQ(p.ftp_remotehost.toString(), norrel::kCourseFtpHost);
  EXPECT_EQ(p.ftp_username.toString(), "WBS\\TUPPluglq");
  EXPECT_EQ(p.ftp_password, "Rb4TqW8mZx2LcP");
  // The cache folder the desktop reports, followed by a backslash.
  EXPECT_EQ(p.Folderout, (ctx.root() / "cache" / "zelcourse").string() + "\\");
}

TEST_F(Creation, ACacheValueOfAnotherTypeGivesABackslashAlone) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyA(reg::HKEY_CURRENT_USER, reg::kShellFoldersKey, &key), 0);
  const std::string expandable = "%USERPROFILE%\\Cache";
  // The size counts the terminating zero of the string value.
  ASSERT_EQ(reg::RegSetValueExA(key, "Cache", 0, reg::REG_EXPAND_SZ,
                                reinterpret_cast<const std::uint8_t*>(expandable.c_str()),
                                static_cast<reg::DWORD>(expandable.size() + 1)),
            0);
  reg::RegCloseKey(key);
  // The control is built only after the key is written and closed, since construction reads the
  // cache value.
  norrel::audiographic p;
  // The REG_EXPAND_SZ value is not used, so the folder part is empty and only the appended
  // separator remains.
  EXPECT_EQ(p.Folderout, "\\");
}

TEST_F(Creation, AStoredCacheValueIsUsed) {
  reg::HKEY key{};
  ASSERT_EQ(reg::RegCreateKeyA(reg::HKEY_CURRENT_USER, reg::kShellFoldersKey, &key), 0);
  const std::string folder = "D:\\browser\\cache";
  ASSERT_EQ(reg::RegSetValueExA(key, "Cache", 0, reg::REG_SZ,
                                reinterpret_cast<const std::uint8_t*>(folder.c_str()),
                                static_cast<reg::DWORD>(folder.size() + 1)),
            0);
  reg::RegCloseKey(key);
  norrel::audiographic p;
  // A REG_SZ value is taken as stored, with one backslash appended.
  EXPECT_EQ(p.Folderout, "D:\\browser\\cache\\");
}

TEST_F(Creation, ASecondInitializeResetsSettingsButNotThePageData) {
  norrel::audiographic p;
  p.ftp_url = "ftp://elsewhere";
  p.ftp_remotehost = "elsewhere";
  p.ftp_username = "someone";
  p.ftp_password = "secret";
  p.Folderout = "X:\\";
  p.Folderin = "Y:\\";
  p.TimeInterval = 7;
  p.filename = "C:\\a.wav";
  p.remotefile = "http://h/a.wav";
  p.Status = 2;
  norrel::Module1::get().waveLoaded = -1;

  // Module1's waveLoaded was set to -1 above and must come back as 0, along with the FTP fields,
  // both folders and the timer interval.
  p.UserControl_Initialize();
  EXPECT_EQ(p.ftp_url.toString(), norrel::kCourseFtpUrl);
  EXPECT_EQ(p.ftp_remotehost.toString(), norrel::kCourseFtpHost);
  EXPECT_EQ(p.ftp_username.toString(), "WBS\\TUPPluglq");
  EXPECT_EQ(p.ftp_password, "Rb4TqW8mZx2LcP");
  EXPECT_EQ(p.Folderin, "C:\\zel\\student\\");
  // Folderout is re-read rather than fixed, so the test only checks that it no longer holds the
  // page's value.
  EXPECT_NE(p.Folderout, "X:\\");
  EXPECT_EQ(p.TimeInterval, 50);
  EXPECT_EQ(norrel::Module1::get().waveLoaded, 0);
  // What the page set besides the settings stays.
  EXPECT_EQ(p.filename.toString(), "C:\\a.wav");
  EXPECT_EQ(p.remotefile, "http://h/a.wav");
  EXPECT_EQ(p.Status, 2);
}

TEST_F(Creation, FaceHasTheDesignTimeGeometry) {
  norrel::audiographic p;
  EXPECT_EQ(p.Picture1.Width(), 6255);
  EXPECT_EQ(p.Picture1.Height(), 1815);
  EXPECT_EQ(p.HScroll1.Top, 1800);
  EXPECT_EQ(p.HScroll1.Width, 6255);
  EXPECT_EQ(p.Line1.Y2, 2640);
  EXPECT_EQ(p.Line2.Y2, 3000);
  EXPECT_EQ(p.Command2.Caption, "Play");
  EXPECT_EQ(p.Command4.Caption, "Pause");
  EXPECT_EQ(p.Command6.Left, 3960);
  EXPECT_EQ(p.Command6.Height, 495);
  EXPECT_EQ(p.Timer1.Interval(), 100);
  EXPECT_EQ(p.Timer2.Interval(), 60);
  // Timer2, which drives the play cursor, stays off until playback starts.
  EXPECT_FALSE(p.Timer2.Enabled());
}

}  // namespace
