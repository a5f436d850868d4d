/*
 * Table-driven tests of mapPath, which turns a Windows-style or native path into a path under a
 * drive root, and of displayPath, which turns it back. Each PathCase gives an input, its expected
 * mapping and the rt::Error number it raises instead. The parameterized test calls mapPath once
 * and checks either the raised number or the mapped text. caseNameOf spells each input out as a
 * test name, and PrintTo reuses it so a failure names the same case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/host/paths.h"
#include "platform/runtime/errors.h"
#include "tests/support/case_names.h"

namespace host {
namespace {

struct PathCase {
  const char* input;
  // Example: "c/zel/x.wav" expects "/srv/drives/c/zel/x.wav", while a value starting with '/' is
  // compared unchanged.
  const char* mapped;  // relative to the root, or absolute for native paths
  // Non-zero is the rt::Error number mapPath must raise, and mapped is then not checked.
  int error;           // 0: maps
};

class MapPathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(MapPathTable, MapsOrRefuses) {
  const std::filesystem::path root = "/srv/drives";
  const PathCase& c = GetParam();
  std::optional<int> raised;
  std::filesystem::path got;
  try {
    // Only rt::Error is caught here, so any other exception fails the test.
    got = mapPath(c.input, root);
  } catch (const rt::Error& e) {
    raised = e.number();
  }
  if (c.error != 0) {
    EXPECT_EQ(raised, c.error) << c.input;
    return;
  }
  // ASSERT rather than EXPECT: after a raise, got is still empty and the comparison below would
  // say nothing useful.
  ASSERT_FALSE(raised.has_value()) << c.input << " raised " << *raised;
  const std::string expected(c.mapped);
  EXPECT_EQ(got.string(), expected.front() == '/' ? expected : (root / expected).string())
      << c.input;
}

// The case's name, for the test's name and for what a failure prints.
std::string caseNameOf(const PathCase& c) {
  // Dots, doubled and final separators are what tells some paths apart.
  std::string name;
  for (const char* ch = c.input; *ch; ++ch) {
    if (*ch == '.') {
      name += "_dot_";
    } else if (*ch == '\\' && ch[1] == '\\') {
      name += "_twice_";
    } else if ((*ch == '\\' || *ch == '/') && ch[1] == '\0') {
      name += "_ending_in_separator";
    } else if (*ch == ':') {
      name += "_colon_";
    } else if (*ch == '*') {
      name += "_star_";
    } else if (static_cast<unsigned char>(*ch) < 0x20) {
      name += "_control_";
    } else {
      name += *ch;
    }
  }
  return testsupport::caseName(name);
}
// Lets gtest print a failing parameter by its case name instead of its raw fields.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << caseNameOf(c);
}

// Mapped cases cover lowered drive letters, kept case elsewhere, forward slashes, dropped "." and
// doubled separators, kept trailing separators, drive-relative and rootless paths defaulting to c,
// resolved "..", and native paths with backslashes turned to slashes. Refusals raise 76 for ".."
// above the drive root and 52 for empty, UNC, non-letter drive, colon, wildcard and
// control-character inputs.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapPathTable,
    ::testing::Values(
        PathCase{R"(C:\zel\student\x.wav)", "c/zel/student/x.wav", 0},
        PathCase{R"(D:\Data\Mixed Case.WAV)", "d/Data/Mixed Case.WAV", 0},
        PathCase{"c:/zel/x.wav", "c/zel/x.wav", 0},
        PathCase{R"(C:\zel\\student\.\x.wav)", "c/zel/student/x.wav", 0},
        PathCase{R"(C:\zel\student\)", "c/zel/student/", 0}, PathCase{R"(C:\)", "c", 0},
        PathCase{"C:", "c", 0}, PathCase{R"(C:zel\a)", "c/zel/a", 0},
        PathCase{R"(\zel\a)", "c/zel/a", 0}, PathCase{R"(zel\a.wav)", "c/zel/a.wav", 0},
        PathCase{R"(C:\zel\x\..\y)", "c/zel/y", 0}, PathCase{R"(C:\a\bb\..\..\zel\)", "c/zel/", 0},
        PathCase{R"(C:\zel\..\)", "c", 0}, PathCase{"/tmp/native/x.wav", "/tmp/native/x.wav", 0},
        PathCase{R"(/tmp/cache\x.wav)", "/tmp/cache/x.wav", 0},
        // Escapes and names Windows refuses.
        PathCase{R"(C:\..\etc\passwd)", "", 76}, PathCase{R"(C:\zel\..\..\x)", "", 76},
        PathCase{R"(..\x)", "", 76}, PathCase{"C:/zel/../../../x", "", 76}, PathCase{"", "", 52},
        PathCase{R"(\\server\share\x)", "", 52}, PathCase{R"(1:\x)", "", 52},
        PathCase{R"(C:\zel\a:b)", "", 52}, PathCase{R"(C:\zel\*.wav)", "", 52},
        PathCase{"C:\\zel\\a\x01b", "", 52}),
    [](const testing::TestParamInfo<PathCase>& p) { return caseNameOf(p.param); });

// Round trip: a mapped path under the root displays in its Windows form, and a path outside the
// root is shown as its native text.
TEST(DisplayPath, GivesTheWindowsFormUnderTheRootAndNativeTextElsewhere) {
  const std::filesystem::path root = "/srv/drives";
  EXPECT_EQ(displayPath(mapPath(R"(C:\zel\student\x.wav)", root), root), R"(C:\zel\student\x.wav)");
  EXPECT_EQ(displayPath("/tmp/x.wav", root), "/tmp/x.wav");
}

}  // namespace
}  // namespace host
