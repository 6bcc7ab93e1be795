// File names as users of a Japanese Windows give them: Shift_JIS characters
// whose second byte is 0x5C, the code of '\' (表, ソ, 能, 予, 十, 申), in the
// names of files and directories; a file on another drive than the working
// directory; paths longer than MAX_PATH. A POSIX build must take the same
// bytes, so every case runs against both builds, each in its own separator:
// '\' for the Windows build under Wine (with its drive letters), '/' else.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "e2e_support.h"

namespace {

using namespace e2e;

/// The separator the user of the build under test types.
char separator() {
  return tool::testing_windows_build() ? '\\' : '/';
}

/// The Linux path `path` as the build under test is given it on its current
/// drive: as it is on POSIX; on Windows with '\' for '/', which under Wine is
/// a path from the root of drive Z:, the working directory's.
std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = separator();
  }
  return path;
}

/// The Wine drive whose root is the Linux directory `root`, as "Y:", from the
/// links in the Wine prefix's dosdevices; "" if no drive is mapped there.
std::string wine_drive_of(const std::string& root) {
  std::string prefix;
  if (const char* p = std::getenv("WINEPREFIX"); p != nullptr && *p) {
    prefix = p;
  } else if (const char* home = std::getenv("HOME"); home != nullptr) {
    prefix = std::string(home) + "/.wine";
  }
  std::error_code ec;
  const std::filesystem::path wanted = std::filesystem::canonical(root, ec);
  if (ec) return "";
  for (const auto& entry : std::filesystem::directory_iterator(prefix + "/dosdevices", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 2 || name[1] != ':' || name[0] == 'z') continue;
    std::error_code link_ec;
    if (std::filesystem::canonical(entry.path(), link_ec) == wanted && !link_ec) {
      return std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + ":";
    }
  }
  return "";
}

/// Where a case's files lie and how the command is told so.
struct Site {
  const char* label;
  std::string root;   ///< the Linux directory the case's files lie under
  std::string given;  ///< `root` as given to the command, ending in a separator; "" for cwd
  std::string cwd;    ///< the working directory of the run
};

/// The three sites of a path: relative to the working directory; absolute on
/// the working directory's drive (or file system); absolute on another drive
/// (on POSIX, another file system: /dev/shm, the working directory in /tmp).
class ShiftJisPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat a, b;
    ASSERT_EQ(stat(work.path().c_str(), &a), 0);
    ASSERT_EQ(stat(far.path().c_str(), &b), 0);
    std::string far_given = far.path() + "/";
    if (tool::testing_windows_build()) {
      const std::string drive = wine_drive_of("/dev/shm");
      REQUIRE_CAPABILITY(
          !drive.empty(),
          "a Wine drive for /dev/shm (ln -s /dev/shm \"$WINEPREFIX/dosdevices/y:\")");
      far_drive = drive;
      far_given = drive + native(far.path().substr(std::strlen("/dev/shm")) + "/");
    } else {
      REQUIRE_CAPABILITY(a.st_dev != b.st_dev, "/tmp and /dev/shm on two file systems");
    }
    sites = {{"relative", near.path(), "", near.path()},
             {"this drive", near.path(), native(near.path() + "/"), work.path()},
             {"another drive", far.path(), far_given, work.path()}};
  }

  TempDir work{"/tmp"};
  TempDir near{"/tmp"};
  TempDir far{"/dev/shm"};
  std::string far_drive;  ///< Windows: the drive letter of /dev/shm, as "Y:"
  std::vector<Site> sites;
};

/// Directories and names, in UTF-8. Each directory's last character has 0x5C
/// as its second Shift_JIS byte, and so has a character of every file name (in
/// the second row the last one: the path's last byte is 0x5C), so that a split
/// at that byte would show.
struct Names {
  std::vector<const char*> dirs;  ///< INPUT's directory, outermost first
  const char* input;
  const char* output;  ///< beside INPUT, in the two-name form
};

const Names NAMES[] = {
    {{"表"}, "ソ能.txt", "能.txt"},
    {{"予定ソ", "能"}, "一覧表", "出力ソ"},
    {{"十"}, "申.txt", "表ソ能.txt"},
};

/// One case's files: the directories made under `site.root`, the paths the
/// command is given and the Linux paths of the same files. The directories
/// are removed when it goes.
struct Placed {
  Placed(const Site& site, const Names& names) : top(site.root + "/" + to_sjis(names.dirs[0])) {
    std::string unix_dir = site.root;
    given_dir = site.given;
    for (const char* d : names.dirs) {
      unix_dir += "/" + to_sjis(d);
      given_dir += to_sjis(d) + separator();
      EXPECT_EQ(mkdir(unix_dir.c_str(), 0755), 0) << unix_dir;
    }
    dir = unix_dir;
    input = given_dir + to_sjis(names.input);
    output = given_dir + to_sjis(names.output);
    input_file = unix_dir + "/" + to_sjis(names.input);
    output_file = unix_dir + "/" + to_sjis(names.output);
  }
  ~Placed() {
    std::error_code ec;
    std::filesystem::remove_all(top, ec);
  }
  std::string top, dir, given_dir, input, output, input_file, output_file;
};

const std::string TEXT = to_sjis("ﾃｽﾄ１\nＡＢ\n");

TEST_F(ShiftJisPaths, TwoNameFormConvertsIntoTheNamedOutput) {
  for (const Site& site : sites) {
    for (const Names& names : NAMES) {
      const Placed at(site, names);
      SCOPED_TRACE(std::string(site.label) + ": " + to_hex(at.input));
      write_file(at.input_file, TEXT);
      const tool::Result r = tool::run({at.input, at.output}, {site.cwd});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(same_bytes(r.out, expected::success(at.input, at.output, 2)));
      EXPECT_TRUE(same_bytes(read_file(at.output_file), converted(TEXT)));
      EXPECT_TRUE(same_bytes(read_file(at.input_file), TEXT));
      std::vector<std::string> both = {to_sjis(names.input), to_sjis(names.output)};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(tool::list_dir(at.dir), both);
    }
  }
}

TEST_F(ShiftJisPaths, OverwriteFormReplacesInputWhereItLies) {
  for (const Site& site : sites) {
    for (const Names& names : NAMES) {
      const Placed at(site, names);
      SCOPED_TRACE(std::string(site.label) + ": " + to_hex(at.input));
      write_file(at.input_file, TEXT);
      const tool::Result r = tool::run({at.input}, {site.cwd});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(same_bytes(r.out, expected::success(at.input, at.input, 2)));
      EXPECT_TRUE(same_bytes(read_file(at.input_file), converted(TEXT)));
      EXPECT_EQ(tool::list_dir(at.dir), only({to_sjis(names.input)}));
      if (site.cwd != site.root) {
        EXPECT_TRUE(tool::list_dir(site.cwd).empty());
      }
    }
  }
}

TEST_F(ShiftJisPaths, AReadOnlyInputsResultIsKeptBesideItAndNamedByteForByte) {
  // The kept file's path is INPUT's directory as given, then the temporary
  // file's name: a split inside 表, ソ or 能 would name another directory.
  for (const Site& site : sites) {
    for (const Names& names : NAMES) {
      const Placed at(site, names);
      SCOPED_TRACE(std::string(site.label) + ": " + to_hex(at.input));
      write_file(at.input_file, TEXT);
      ASSERT_EQ(chmod(at.input_file.c_str(), 0444), 0);
      const tool::Result r = tool::run({at.input}, {site.cwd});
      const std::vector<std::string> kept = tool::temp_files(at.dir);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_TRUE(same_bytes(r.out, expected::opened(at.input, at.input) + expected::marks(2) +
                                        expected::not_replaced(at.given_dir + kept[0])));
      EXPECT_TRUE(same_bytes(read_file(at.dir + "/" + kept[0]), converted(TEXT)));
      EXPECT_TRUE(same_bytes(read_file(at.input_file), TEXT));
      std::vector<std::string> left = {to_sjis(names.input), kept[0]};
      std::sort(left.begin(), left.end());
      EXPECT_EQ(tool::list_dir(at.dir), left);
    }
  }
}

TEST_F(ShiftJisPaths, ADriveRelativeNameIsSplitAtTheDrivesColon) {
  if (!tool::testing_windows_build()) GTEST_SKIP() << "drive letters are Windows' alone";
  // "Y:能…表" names a file in the current directory of drive Y:, its root for a
  // new process: /dev/shm itself. The name is made unique by far's own name.
  const std::string unique = far.path().substr(far.path().rfind('/') + 1);
  const std::string name = to_sjis("能") + unique + to_sjis("表");
  const std::string file = "/dev/shm/" + name;
  struct Remove {
    std::string path;
    ~Remove() { unlink(path.c_str()); }
  } remove_input{file};
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    const std::vector<std::string> before = tool::temp_files("/dev/shm");
    write_file(file, TEXT);
    ASSERT_EQ(chmod(file.c_str(), read_only ? 0444 : 0644), 0);
    const tool::Result r = tool::run({far_drive + name}, {work.path()});
    std::vector<std::string> made;
    for (const std::string& t : tool::temp_files("/dev/shm")) {
      if (std::find(before.begin(), before.end(), t) == before.end()) made.push_back(t);
    }
    for (const std::string& t : made) unlink(("/dev/shm/" + t).c_str());
    if (read_only) {
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_TRUE(same_bytes(r.out, expected::opened(far_drive + name, far_drive + name) +
                                        expected::marks(2) +
                                        expected::not_replaced(far_drive + made[0])));
      EXPECT_TRUE(same_bytes(read_file(file), TEXT));
    } else {
      EXPECT_TRUE(made.empty());
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(same_bytes(r.out, expected::success(far_drive + name, far_drive + name, 2)));
      EXPECT_TRUE(same_bytes(read_file(file), converted(TEXT)));
    }
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
}

TEST(LongPath, IsAcceptedAsInputAsOutputAndInTheOverwriteForm) {
  // Two directories of 150 characters: every path given below is over 300
  // characters long, beyond Windows' MAX_PATH of 260. Wine opens such a path
  // with or without the "\\?\" prefix, so under Wine this proves that a long
  // name is taken, shown and replaced end to end, not that the prefix is put
  // on: windows_platform_test.exe (wide_path) proves that.
  TempDir dir;
  const std::string a(150, 'a');
  const std::string b(150, 'b');
  ASSERT_EQ(mkdir((dir / a).c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / (a + "/" + b)).c_str(), 0755), 0);
  const std::string sep(1, separator());
  const std::string deep_file = dir / (a + "/" + b + "/");  // Linux path of the deep directory
  const std::string relative = a + sep + b + sep;
  const std::string absolute = native(dir.path() + "/") + relative;
  const std::string through_parent = a + sep + ".." + sep + relative;
  ASSERT_GE(relative.size(), 300u);
  const std::string name = to_sjis("長い道の表.txt");
  struct Case {
    const char* label;
    std::string input;                    ///< as given
    std::string output;                   ///< as given; "" for the overwrite form
    std::string input_file, output_file;  ///< Linux paths
  };
  const Case cases[] = {
      {"INPUT absolute", absolute + name, "out.txt", deep_file + name, dir / "out.txt"},
      {"INPUT relative", relative + name, "out.txt", deep_file + name, dir / "out.txt"},
      {"OUTPUT absolute", "in.txt", absolute + name, dir / "in.txt", deep_file + name},
      {"OUTPUT through ..", "in.txt", through_parent + name, dir / "in.txt", deep_file + name},
      {"overwrite absolute", absolute + name, "", deep_file + name, deep_file + name},
      {"overwrite relative", relative + name, "", deep_file + name, deep_file + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(c.input_file, TEXT);
    const bool overwrite = c.output.empty();
    const tool::Result r = overwrite ? tool::run({c.input}, {dir.path()})
                                     : tool::run({c.input, c.output}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, expected::success(c.input, overwrite ? c.input : c.output, 2)));
    EXPECT_TRUE(same_bytes(read_file(c.output_file), converted(TEXT)));
    if (!overwrite) {
      EXPECT_TRUE(same_bytes(read_file(c.input_file), TEXT));
    }
    EXPECT_TRUE(tool::temp_files(deep_file).empty());
    EXPECT_TRUE(tool::temp_files(dir.path()).empty());
    ASSERT_EQ(unlink(c.input_file.c_str()), 0);
    if (!overwrite) {
      ASSERT_EQ(unlink(c.output_file.c_str()), 0);
    }
  }
  EXPECT_EQ(tool::list_dir(dir.path()), only({a}));
  EXPECT_TRUE(tool::list_dir(deep_file).empty());
}

}  // namespace
