/*
 * Checks how raw Windows version values become a product text and a version text that must share a
 * limited width. Each row of one table goes through ComposeWindowsVersion with the width the
 * hand-over files use, and both results are compared exactly. The rows cover the choice of release
 * name, the renaming of Windows 10 to 11 by build number, and what is left out when space runs
 * short.
 */
#include <gtest/gtest.h>

#include "collector/handover/handover_files.h"
#include "collector/windows_version.h"

namespace kest::collector {
namespace {

TEST(WindowsVersion, TableOfCases) {
  struct Case {
    const char* what;
    WindowsVersionValues values;
    const char* product;
    const char* version;
  };
  // Lengths count product, a space and version. Server 2019 Standard with "1809 17763.5329" makes
  // 28 + 1 + 15 = 44, so the revision goes and 39 remain. Server 2022 Datacenter still has 41
  // without its revision, so the release goes too. The service pack gives way likewise: 42 with
  // Windows 7 Professional, but 38 with Ultimate, where it stays. A DisplayVersion wins over a
  // ReleaseId, as 22H2 does over 2009.
  const Case cases[] = {
      {"Windows 10 22H2", {"Windows 10 Pro", "Professional", "22H2", "2009", "", "19045", 3803},
       "Windows 10 Pro", "22H2 19045.3803"},
      {"Windows 11 still says 10", {"Windows 10 Pro", "Professional", "23H2", "2009", "", "22631", 2861},
       "Windows 11 Pro", "23H2 22631.2861"},
      {"Windows 11 Home", {"Windows 10 Home", "Core", "24H2", "", "", "26100", 2605},
       "Windows 11 Home", "24H2 26100.2605"},
      {"Windows 10 1809: ReleaseId, no DisplayVersion", {"Windows 10 Enterprise", "Enterprise", "", "1809", "", "17763", 5329},
       "Windows 10 Enterprise", "1809 17763.5329"},
      {"Windows 7: the service pack, no revision", {"Windows 7 Professional", "Professional", "", "", "Service Pack 1", "7601", std::nullopt},
       "Windows 7 Professional", "7601"},
      {"Windows 7 Ultimate: the service pack fits", {"Windows 7 Ultimate", "Ultimate", "", "", "Service Pack 1", "7601", std::nullopt},
       "Windows 7 Ultimate", "Service Pack 1 7601"},
      {"Windows 8.1: the build alone", {"Windows 8.1 Pro", "Professional", "", "", "", "9600", 20778},
       "Windows 8.1 Pro", "9600.20778"},
      {"too long: the revision goes first",
       {"Windows Server 2019 Standard", "ServerStandard", "", "1809", "", "17763", 5329},
       "Windows Server 2019 Standard", "1809 17763"},
      {"too long: the release goes as well",
       {"Windows Server 2022 Datacenter", "ServerDatacenter", "21H2", "2009", "", "20348", 2227},
       "Windows Server 2022 Datacenter", "20348"},
      {"too long: then the release",
       {"Windows 10 Enterprise LTSC 2021", "EnterpriseS", "21H2", "2009", "", "19044", 4291},
       "Windows 10 Enterprise LTSC 2021", "19044"},
      {"a product name of 40 characters alone", {"Windows Server 2019 Datacenter Evaluation", "", "1809", "", "", "17763", 1},
       "Windows Server 2019 Datacenter Evaluation", ""},
      {"no ProductName: the edition", {"", "Professional", "22H2", "", "", "19045", 1},
       "Windows Professional", "22H2 19045.1"},
      {"nothing at all", {}, "Windows", ""},
      {"a Windows 10 server build is not 11", {"Windows 10 Pro", "", "", "", "", "21999", std::nullopt},
       "Windows 10 Pro", "21999"},
      {"Windows 100 is not Windows 10", {"Windows 100", "", "", "", "", "22000", std::nullopt},
       "Windows 100", "22000"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same two checks.
    SCOPED_TRACE(c.what);
    const WindowsVersionText t = ComposeWindowsVersion(c.values, kOsWidth);
    EXPECT_EQ(t.product, c.product);
    EXPECT_EQ(t.version, c.version);
  }
}

}  // namespace
}  // namespace kest::collector
