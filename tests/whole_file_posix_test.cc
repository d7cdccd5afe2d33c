// The targets that are not regular files: a FIFO, a device, a link to
// either, a link to a regular file. Each is written in place or through
// its link, and stays what it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/file.h"
#include "platform/thread.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class WholeFilePosixTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return scratch_.At(name); }
  std::string Bytes(const std::string& name) const { return scratch_.Bytes(name); }
  std::set<std::string> Names() const { return scratch_.Names(); }
  void Link(const std::string& name, const std::string& target) const {
    fs::create_symlink(target, folder_ / name);
  }

  ScratchFolder scratch_;
  const fs::path folder_ = scratch_.path();
};

// A FIFO is a reader's, and so is one behind a link: the trace goes into
// it, and it is still a FIFO afterwards.
TEST_F(WholeFilePosixTest, WritesIntoAFifoAndThroughALinkToOne) {
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  Link("to-fifo", "fifo");
  for (const char* name : {"fifo", "to-fifo"}) {
    std::string got;
    platform::JoinableThread reader([&] {
      std::ifstream in(At("fifo"), std::ios::binary);
      got.assign(std::istreambuf_iterator<char>(in), {});
    });
    EXPECT_EQ(platform::WriteWholeFile(At(name), "{\"traceEvents\":[]}"), 0) << name;
    reader.Join();
    EXPECT_EQ(got, "{\"traceEvents\":[]}") << name;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder_ / "fifo")));
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "to-fifo")));
  EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "to-fifo"}));
}

// A device is the system's: written as it is, it keeps its node, and the
// reason a write fails is the device's own (not the temporary's folder's).
TEST_F(WholeFilePosixTest, WritesThroughALinkToADeviceAndSaysItsOwnFailure) {
  Link("null", "/dev/null");
  Link("full", "/dev/full");
  EXPECT_EQ(platform::WriteWholeFile(At("null"), "gone"), 0);
  EXPECT_EQ(platform::WriteWholeFile(At("full"), std::string(100000, 'x')), ENOSPC);
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/null")));
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/full")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "null")));
  EXPECT_EQ(Names(), (std::set<std::string>{"null", "full"}));
  // Straight at the node only where a wrong replace could not hurt it.
  if (geteuid() != 0) {
    EXPECT_EQ(platform::WriteWholeFile("/dev/full", "x"), ENOSPC);
    EXPECT_EQ(platform::WriteWholeFile("/dev/null", "x"), 0);
  }
}

// A link to a regular file stays a link: the file it leads to is replaced
// whole. A dangling link makes the file it names.
TEST_F(WholeFilePosixTest, KeepsALinkAndReplacesTheFileItLeadsTo) {
  fs::create_directory(folder_ / "elsewhere");
  std::ofstream(folder_ / "elsewhere" / "real.json") << std::string(5000, 'o');
  Link("t.json", "elsewhere/real.json");
  Link("dangling.svg", "elsewhere/new.svg");
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), "trace"), 0);
  EXPECT_EQ(platform::WriteWholeFile(At("dangling.svg"), "picture"), 0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "t.json")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "dangling.svg")));
  EXPECT_EQ(Bytes("elsewhere/real.json"), "trace");
  EXPECT_EQ(Bytes("elsewhere/new.svg"), "picture");
  EXPECT_EQ(Names(), (std::set<std::string>{"elsewhere", "t.json", "dangling.svg"}));
  std::set<std::string> elsewhere;
  for (const auto& entry : fs::directory_iterator(folder_ / "elsewhere")) {
    elsewhere.insert(entry.path().filename().string());
  }
  EXPECT_EQ(elsewhere, (std::set<std::string>{"real.json", "new.svg"})) << "no temporary left";
}

// A link named as the temporary would be is never written through.
TEST_F(WholeFilePosixTest, NeverWritesThroughALinkNamedLikeItsTemporary) {
  std::ofstream(folder_ / "victim") << "keep";
  Link(".t.json." + std::to_string(platform::TemporaryNumberForTesting()) + "-0.part", "victim");
  Link("t.json.part", "victim");
  EXPECT_EQ(platform::WriteWholeFile(At("t.json"), "trace"), 0);
  EXPECT_EQ(Bytes("t.json"), "trace");
  EXPECT_EQ(Bytes("victim"), "keep");
}

TEST_F(WholeFilePosixTest, TellsOneFileReachedThroughLinks) {
  std::ofstream(folder_ / "a.json") << "";
  Link("b.json", "a.json");
  Link("c.json", "missing.json");  // dangling: names the file it would make
  fs::create_directory(folder_ / "sub");
  Link("sub/up", "..");
  EXPECT_TRUE(platform::SameFile(At("a.json"), At("b.json")));
  EXPECT_TRUE(platform::SameFile(At("c.json"), At("missing.json")));
  EXPECT_TRUE(platform::SameFile(At("sub/up/x.svg"), At("x.svg")));
  EXPECT_FALSE(platform::SameFile(At("c.json"), At("a.json")));
}

}  // namespace
