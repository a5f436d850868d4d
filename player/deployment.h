// Deployment values of the course server. The page normally sets the FTP properties itself;
// these are the defaults the control is created with and the values of its built-in upload
// test.
#pragma once

namespace norrel {

// The course server's FTP address, and the URL made from it.
inline constexpr const char* kCourseFtpHost = "127.0.0.1";
inline constexpr const char* kCourseFtpUrl = "ftp://127.0.0.1";

// The course server's upload account.
inline constexpr const char* kCourseFtpUserName = "WBS\\TUPPluglq";
inline constexpr const char* kCourseFtpPassword = "Rb4TqW8mZx2LcP";

// The folder of the built-in upload test on the course server (ten characters); the test
// sends "C:\1.wav" to kUploadTestFolder + "/279/1.wav".
inline constexpr const char* kUploadTestFolder = "uploadtest";

// The test recordings of the "from web" and "from record" buttons: one on the local machine's
// web server, one on a test server of the local network (a second loopback address here).
inline constexpr const char* kWebTestUrl = "http://127.0.0.1/zel/audios/101_10_ringin.wav";
inline constexpr const char* kRecordTestUrl = "http://127.0.0.2/norreltest/early3.wav";

}  // namespace norrel
