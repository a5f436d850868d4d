// The player control `audiographic`: fetches a teacher's recording, draws its loudness
// envelope, plays it with a moving cursor and uploads a student's recording.
//
// Public fields are the control's properties and public member functions its methods, with
// the names the page uses. The work behind the methods lives in one file per concern.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/controls.h"
#include "platform/host/picture_box.h"
#include "platform/net/inet.h"
#include "platform/net/winsock.h"
#include "platform/runtime/variant.h"
#include "player/module1.h"

namespace norrel {

// Design-time size of the control, in twips.
inline constexpr double kControlWidth = 6240;
inline constexpr double kControlHeight = 2055;

class audiographic {
 public:
  audiographic();   // builds the face and runs UserControl_Initialize
  ~audiographic();  // teardown
  audiographic(const audiographic&) = delete;
  audiographic& operator=(const audiographic&) = delete;

  // Properties, in interface order.
  rt::Variant ftp_url;
  rt::Variant ftp_remotehost;
  rt::Variant ftp_username;
  std::string ftp_password;
  rt::Variant filename;
  std::string remotefile;
  std::int16_t Status = 0;
  rt::Variant Con_laudbound;
  rt::Variant laudbound;
  std::int32_t reallenth = 0;
  std::string Folderout;
  std::string Folderin;
  std::int32_t TimeInterval = 0;

  // Methods.
  void getfile();
  void openit();
  void fileload(std::string& fn);
  void pause();
  void stopit();
  void playit();
  void Upload(std::string& resource, std::string& target);
  void SetPlayRange();
  void pclick();
  void Timer1_Timer();
  void UserControl_Initialize();
  std::int32_t checksize(std::string& path);
  std::int32_t checkfilesize(std::string pathfile);
  bool CreateDir(std::string& path);
  double GetLaud(std::int16_t& i);
  void setspeed(double& newSpeed);

  // Child controls, by their names on the control.
  host::FocusScope focus;  // focus among the children; nullptr is the page
  host::Button Command1, Command2, Command3, Command4, Command5, Command6;
  host::PictureBox Picture1;
  host::Line Line1, Line2;
  host::HScrollBar HScroll1;
  host::Timer Timer1, Timer2;
  net::Winsock Winsock;
  net::Inet Inet1;

  // Events the host raises on the control itself.
  void gotFocus();  // the control receives the focus

 private:
  friend struct AudiographicTestAccess;

  // Face and wiring (audiographic.cpp).
  void layoutChildren();
  void wireEvents();
  void teardown();

  // Local files (local_files.cpp).
  std::string getCacheFolder();

  // Download (download.cpp): the socket's events and the monitor.
  void winsockConnect();
  void winsockDataArrival(std::int32_t bytesTotal);
  std::string headerValue(const std::string& header, const std::string& key);
  std::string partialFile() const;  // where the body goes until the download is complete

  // WAV reader (wave_reader.cpp). loadWave runs a read the way fileload does; the reader
  // proper goes on from the open in readOpenedWave, whatever form the file was opened in.
  void loadWave(const std::function<void()>& read);
  void readWaveFile(std::string fn);
  void readOpenedWave(HMMIO file, const MMIOINFO& info);

  // Playback engine (playback_engine.cpp).
  void startOutput(std::int16_t device, double& playSpeed);
  void closeOutput();
  void stopOutput();

  // Loudness envelope (loudness.cpp) and drawing (waveform_drawing.cpp).
  void ComputeLoudness();
  void DrawWaveform();
  // A bar not painted yet: the tallest of the bars that fall on its pixel columns.
  struct PendingBar {
    bool any = false;
    int px0 = 0;
    int px1 = 0;
    double x = 0;
    std::int32_t h = 0;
    double lastX = 0;  // the last bar given, for the current point
    std::int32_t lastH = 0;
  };
  void drawBar(PendingBar& pending, double x, std::int32_t base, std::int32_t h);
  void finishBars(PendingBar& pending, std::int32_t base);
  rt::Variant ShowPercent(host::PictureBox& surface, const rt::Variant& percent);

  // Cursor, scrolling and range selection (cursor.cpp).
  void cursorTick();
  void scrollChanged();
  void stripMouseUp(std::int16_t button, std::int16_t shift, float x, float y);

  // Upload test of the "Pause" button (upload.cpp).
  void uploadTest();

  // Playback and cursor state.
  std::int32_t startX = 0;
  // The exact position startX rounds: the cursor is measured from here, so the rounding of
  // every re-base does not add up into drift against the sound.
  double cursorOrigin = 0;
  rt::Variant cursorMs;
  std::int16_t scrollFocus = 0;
  double speed = 0;
  double duration = 0;  // seconds of sound in the loaded block
  std::uint32_t timerId = 0;

  // Display tables.
  std::array<std::int16_t, 10001> barHeights{};
  std::array<double, 101> laudValues{};

  // Download state.
  std::vector<std::uint8_t> recvBuffer;
  std::string downloadHost;
  std::int16_t downloadPercent = 0;
  std::int64_t writePos = 0;  // 1-based position of the next body byte
  double expectedSize = 0;    // exact for any file size the download can store
  std::string lastHeader;
  std::string resumeFrom;
  bool resuming = false;
  // Set when a request goes out; the response's first bytes, up to the end of its header,
  // are gathered in headerBytes and read as the header. Later chunks are body only.
  bool headerPending = false;
  std::vector<std::uint8_t> headerBytes;
};

}  // namespace norrel
