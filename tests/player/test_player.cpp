// The MP3 player: the choice of the drive (folders stand for mount points),
// the mount table fallback over a small sysfs tree, UDisks2 against a double
// of its service on a private bus, and the save-to-player command in both
// modes with the real lame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "base/Catalogue.h"
#include "player/PlayerDrive.h"
#include "player/PlayerOutput.h"

namespace pagora::player {
namespace {
namespace fs = std::filesystem;

// Fixture with a folder of its own for each test. Its name joins the process id and the test name,
// so test programs running side by side never write into each other's folders.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pagora-player-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Emptied before use, not only after: a run that was killed skips TearDown, and process ids
    // come round again. Left-over files would upset the tests that count or expect no files.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Folder(const std::string& name) {
    fs::create_directories(dir_ / name);
    return dir_ / name;
  }
  fs::path dir_;
};

// A file that cannot be opened reads as an empty string, not as an error. The constructor of
// UDisks2Double relies on this, since it looks into the log before the service has created it.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(PlayerTest, FirstWritableRemovableDriveInDeviceOrderIsThePlayer) {
  // A card reader whose card cannot be written: its mount point takes no file.
  std::ofstream(dir_ / "card") << "";
  // The order is mixed on purpose. Taking the list as it stands would give /dev/sdd1; by device
  // name sda1 falls out as fixed and sdb1 as unwritable, so sdc1 comes before sdd1.
  const std::vector<DriveCandidate> drives = {
      {"/dev/sdd1", Folder("later"), true, "", ""},
      {"/dev/sda1", Folder("disk"), false, "", ""},  // fixed: skipped even though writable
      {"/dev/sdb1", dir_ / "card", true, "", ""},
      {"/dev/sdc1", Folder("player"), true, "", ""},
  };
  const auto chosen = ChoosePlayer(drives);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->device, "/dev/sdc1");
  EXPECT_TRUE(fs::is_empty(dir_ / "player"));  // the test file is gone again
  // With the unwritable card as the sole candidate there is no player at all, rather than a poor
  // choice.
  EXPECT_FALSE(ChoosePlayer({{"/dev/sdb1", dir_ / "card", true, "", ""}}));
}

TEST_F(PlayerTest, TestFileOfTheUsersIsLeftAlone) {
  const fs::path root = Folder("player");
  // The user's own file is called test.out to see that the write check neither overwrites nor
  // deletes it. The count of one entry further down shows that the check's own file is gone too.
  std::ofstream(root / "test.out") << "mine";
  EXPECT_TRUE(CanCreateTestFile(root));
  EXPECT_EQ(Read(root / "test.out"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(PlayerTest, MountTableGivesRemovableAndUsbFileSystems) {
  // sysfs: sda (fixed, SATA), sdb (says fixed, but on USB), mmcblk0 (removable).
  const fs::path sys = Folder("sys");
  // Builds one disk the way sysfs lays it out: the partition folder lies inside the disk's folder,
  // which holds the removable flag, and class/block has just a link to the partition. The flag and
  // the bus name (usb2 in the path of sdb) can therefore only be found by following the link.
  auto disk = [&](const std::string& devPath, const std::string& name, const char* removable,
                  const std::string& part) {
    const fs::path d = sys / "devices" / devPath / "block" / name;
    fs::create_directories(d / part);
    std::ofstream(d / "removable") << removable << "\n";
    std::ofstream(d / part / "partition") << "1\n";
    fs::create_directories(sys / "class" / "block");
    fs::create_symlink(d / part, sys / "class" / "block" / part);
  };
  disk("pci0000:00/ata1/host0", "sda", "0", "sda1");
  disk("pci0000:00/usb2/2-1/2-1:1.0/host6", "sdb", "0", "sdb1");
  disk("platform/mmc0/mmc0:0001", "mmcblk0", "1", "mmcblk0p1");
  // The doubled backslash puts \040 into the text, the octal form in which the kernel writes a
  // space in a mount point. The fourth field is the folder of the file system that is mounted: /
  // for a whole one, /music for the bind mount.
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 8:17 / /media/u/MY\\040PLAYER rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
      "41 22 179:1 / /media/u/CARD rw - vfat /dev/mmcblk0p1 rw\n"
      "42 22 8:17 /music /srv/music rw - vfat /dev/sdb1 rw\n"  // a bind mount inside the stick
      "43 22 0:5 / /proc rw - proc proc rw\n"
      "garbage line\n";
  const auto found = CandidatesFromMountTable(mountinfo, sys / "class" / "block");
  // Two of the six lines remain. sda1 has flag 0 and no USB in its path; sdb1 has flag 0 but is on
  // USB; mmcblk0p1 has flag 1. The bind mount names sdb1 again and must not make a second
  // candidate of the same stick.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].device, "/dev/sdb1");
  EXPECT_EQ(found[0].mountPoint, "/media/u/MY PLAYER");
  EXPECT_EQ(found[1].device, "/dev/mmcblk0p1");
}

// A private bus with the UDisks2 double on it.
class UDisks2Double {
 public:
  // Brings up the bus first, since the service needs its address, then the Python service as a
  // child process, and returns when the service has reported itself or the time is up. Tests must
  // ask ready() before using the address.
  UDisks2Double(const fs::path& usbMount, const fs::path& fixedMount, const fs::path& log) {
    // With --nofork the daemon stays below the shell that popen started, so pclose can wait for
    // its end. It prints the address on the first line and its process id on the second, and the
    // two reads below depend on that order.
    FILE* p = ::popen("dbus-daemon --session --nofork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (p == nullptr) return;
    char line[512];
    if (std::fgets(line, sizeof line, p)) address_ = line;
    if (std::fgets(line, sizeof line, p)) daemonPid_ = std::atoi(line);
    daemonPipe_ = p;
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    servicePid_ = ::fork();
    if (servicePid_ == 0) {
      // The redirected output survives the exec, so whatever the service prints lands in the log,
      // where the tests look for the calls it received.
      std::freopen(log.c_str(), "w", stdout);
      const std::string script = std::string(PAGORA_SOURCE_DIR) + "/tests/player/udisks2_double.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), usbMount.c_str(), fixedMount.c_str(),
              address_.c_str(), nullptr);
      // Reached only when the exec failed. The child must leave without running the exit handlers
      // and destructors it inherited from the test program.
      std::_Exit(127);
    }
    // Waits at most 200 times 20 ms, about 4 seconds, and goes on as soon as the word appears.
    for (int i = 0; i < 200 && Read(log).find("ready") == std::string::npos; ++i) ::usleep(20000);
    ready_ = Read(log).find("ready") != std::string::npos;
  }
  // The service goes first, while its bus still exists, and is reaped so that no zombie stays
  // behind. The daemon must have its signal before pclose, which blocks until the command has
  // ended.
  ~UDisks2Double() {
    if (servicePid_ > 0) {
      ::kill(servicePid_, SIGTERM);
      ::waitpid(servicePid_, nullptr, 0);
    }
    // The test for a positive number matters: kill with -1 would signal every process the user may
    // signal, and with 0, which atoi gives for a line without a number, the test program's own
    // group.
    if (daemonPid_ > 0) ::kill(daemonPid_, SIGTERM);
    if (daemonPipe_) ::pclose(daemonPipe_);
  }
  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int daemonPid_ = -1;
  pid_t servicePid_ = -1;
  FILE* daemonPipe_ = nullptr;
  bool ready_ = false;
};

TEST_F(PlayerTest, UDisks2GivesTheUsbDriveAndPowersItOff) {
  const fs::path stick = Folder("stick"), disk = Folder("disk");
  UDisks2Double service(stick, disk, dir_ / "calls.log");
  ASSERT_TRUE(service.ready()) << Read(dir_ / "calls.log");
  // Tells an empty list from a missing service: here it must become true, and in the next test,
  // where nobody listens, it must become false.
  bool answered = false;
  const auto candidates = CandidatesFromUDisks2(service.address(), &answered);
  EXPECT_TRUE(answered);
  ASSERT_EQ(candidates.size(), 1u);  // the SATA disk is not removable, sdb2 not mounted
  EXPECT_EQ(candidates[0].device, "/dev/sdb1");
  EXPECT_EQ(candidates[0].mountPoint, stick);

  const auto player = FindPlayerDrive(service.address());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->mountPoint, stick);
  EXPECT_TRUE(PowerOffPlayer(*player, service.address()));
  // The log is read again after the call. The drive has to be unmounted through its block device
  // and switched off through its drive object, two different paths on the bus.
  const std::string calls = Read(dir_ / "calls.log");
  EXPECT_NE(calls.find("Unmount /org/freedesktop/UDisks2/block_devices/sdb1"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PowerOff /org/freedesktop/UDisks2/drives/stick"), std::string::npos) << calls;
}

TEST_F(PlayerTest, WithoutTheServiceTheMountTableIsUsed) {
  // Starts as true, so the false expected below must have been written by the call.
  bool answered = true;
  // A bus address where nothing listens.
  EXPECT_TRUE(CandidatesFromUDisks2("unix:path=" + (dir_ / "no-bus").string(), &answered).empty());
  EXPECT_FALSE(answered);
}

// Records what the output says.
struct Recorder {
  // Guards the two members below, because the output goes on working after SaveToPlayer has
  // returned. The tests read them without the lock only after Wait() or when nothing was started.
  std::mutex mutex;
  std::vector<std::string> said;
  int powerOffs = 0;
  // The callbacks keep a pointer to this recorder, so it has to outlive the PlayerOutput that uses
  // them. Each test therefore declares the recorder first.
  PlayerShell Shell() {
    PlayerShell s;
    s.say = [this](const std::string& text, int) {
      std::lock_guard<std::mutex> lock(mutex);
      said.push_back(text);
    };
    s.powerOff = [this](const DriveCandidate&) {
      std::lock_guard<std::mutex> lock(mutex);
      ++powerOffs;
      return true;
    };
    return s;
  }
};

SaveSettings Quick(const fs::path& work, bool graphical, bool mp3) {
  SaveSettings s;
  s.graphical = graphical;
  s.mp3Mode = mp3;
  s.workFolder = work;
  const char* path = std::getenv("PATH");
  s.pathList = path ? path : "/usr/bin";
  // No pauses between the spoken messages, so the tests wait for the work alone. The language
  // keeps its default, for which the tests expect the texts of language 1.
  s.savingWaitMs = s.encodingWaitMs = s.finishedWaitMs = s.notPluggedInWaitMs = 0;
  return s;
}

TEST_F(PlayerTest, GraphicalModeDoesNothingOnSaveToPlayer) {
  Recorder r;
  PlayerOutput out(r.Shell());
  // Neither with a player nor without one: not even the not-plugged-in prompt.
  EXPECT_EQ(out.SaveToPlayer("text", Quick(dir_ / "work", true, false)), SaveStart::Ignored);
  out.SetPlayer(DriveCandidate{"", Folder("player"), true, "", ""});
  EXPECT_EQ(out.SaveToPlayer("text", Quick(dir_ / "work", true, true)), SaveStart::Ignored);
  EXPECT_TRUE(r.said.empty());
  EXPECT_TRUE(fs::is_empty(dir_ / "player"));
}

TEST_F(PlayerTest, NoPlayerIsSaidAndAScanWithoutOneKeepsTheKnownPlayer) {
  Recorder r;
  PlayerOutput out(r.Shell());
  SaveSettings s = Quick(dir_ / "work", false, false);
  s.language = 1024;
  EXPECT_EQ(out.SaveToPlayer("text", s), SaveStart::NotPluggedIn);
  // A scan that finds nothing passes nullopt, and the known player must survive it. Whether it is
  // still plugged in is settled at the next save, by which time its folder is gone.
  out.SetPlayer(DriveCandidate{"", Folder("player"), true, "", ""});
  out.SetPlayer(std::nullopt);
  ASSERT_TRUE(out.Player());
  fs::remove_all(dir_ / "player");  // pulled out
  EXPECT_EQ(out.SaveToPlayer("text", s), SaveStart::NotPluggedIn);
  EXPECT_EQ(r.said, (std::vector<std::string>{LocalText(Message::PlayerNotPluggedIn, 1024),
                                              LocalText(Message::PlayerNotPluggedIn, 1024)}));
}

TEST_F(PlayerTest, TextModeNumbersFilesAndConfirmsAllButTheFirst) {
  Recorder r;
  PlayerOutput out(r.Shell());
  const fs::path player = Folder("player");
  out.SetPlayer(DriveCandidate{"", player, true, "", ""});
  const SaveSettings s = Quick(dir_ / "work", false, false);
  // The length 17 takes in the zero byte, junk and the closing zero: 11 + 1 + 4 + 1. The text ends
  // at the first zero, so the file holds just the first 11 characters.
  EXPECT_EQ(out.SaveToPlayer(std::string("first page\n\0junk", 17), s), SaveStart::TextStarted);
  out.Wait();
  EXPECT_EQ(Read(player / "ocrpage000.txt"), "first page\n");
  EXPECT_EQ(r.said, std::vector<std::string>{LocalText(Message::PlayerMayBeUnplugged, 1)});
  EXPECT_EQ(out.SaveToPlayer("second page", s), SaveStart::TextStarted);
  out.Wait();
  EXPECT_EQ(Read(player / "ocrpage001.txt"), "second page");
  // The first file deleted: the count lands on 001, which is kept; 002 is new.
  fs::remove(player / "ocrpage000.txt");
  EXPECT_EQ(out.SaveToPlayer("third page", s), SaveStart::TextStarted);
  out.Wait();
  EXPECT_EQ(Read(player / "ocrpage001.txt"), "second page");
  EXPECT_EQ(Read(player / "ocrpage002.txt"), "third page");
  // One message for the first save and two for each of the later ones: 1 + 2 + 2 = 5. The player
  // is switched off after each save, the first included.
  EXPECT_EQ(r.said.size(), 5u);
  EXPECT_EQ(r.said[1], "Text Saved\n");
  EXPECT_EQ(r.powerOffs, 3);
}

TEST_F(PlayerTest, Mp3ModeSpeaksEncodesAndTellsWhenThePlayerMayBeUnplugged) {
  Recorder r;
  PlayerOutput out(r.Shell());
  const fs::path player = Folder("player");
  out.SetPlayer(DriveCandidate{"", player, true, "", ""});
  EXPECT_EQ(out.SaveToPlayer("A page for the player.", Quick(dir_ / "work", false, true)),
            SaveStart::Started);
  // Asked without a Wait() in between, so the first export is still running. The refused request
  // leaves no trace: the messages and the single power-off below belong to the first one.
  EXPECT_EQ(out.SaveToPlayer("Another.", Quick(dir_ / "work", false, true)), SaveStart::Busy);
  out.Wait();
  EXPECT_EQ(out.LastResult().status, speech::Mp3ExportStatus::Done) << out.LastResult().error;
  // More than a header or an empty file, so sound was really encoded.
  EXPECT_GT(fs::file_size(player / "ocrtts000.mp3"), 1000u);
  EXPECT_EQ(r.said, (std::vector<std::string>{LocalText(Message::SavingTextToPlayer, 1),
                                              LocalText(Message::EncodingMp3PleaseWait, 1),
                                              LocalText(Message::Mp3EncodingFinished, 1),
                                              LocalText(Message::PlayerMayBeUnplugged, 1)}));
  EXPECT_EQ(r.powerOffs, 1);
}

TEST_F(PlayerTest, TextWindowRequestSpeaksInGraphicalModeWhateverTheFormat) {
  Recorder r;
  PlayerOutput out(r.Shell());
  const fs::path player = Folder("player");
  out.SetPlayer(DriveCandidate{"", player, true, "", ""});
  // Graphical with MP3 off, the very settings under which SaveToPlayer ignores the request. The
  // text window's own command does not look at either of them when it decides whether to export.
  EXPECT_EQ(out.ExportTextWindow("Text from the window.", Quick(dir_ / "work", true, false)),
            SaveStart::Started);
  out.Wait();
  EXPECT_TRUE(fs::exists(player / "ocrtts000.mp3"));
  EXPECT_EQ(r.said, (std::vector<std::string>{LocalText(Message::SavingTextToPlayer, 1),
                                              LocalText(Message::EncodingMp3PleaseWait, 1),
                                              LocalText(Message::Mp3EncodingFinished, 1)}));
  EXPECT_EQ(r.powerOffs, 0);  // graphical mode: the player stays mounted
}

}  // namespace
}  // namespace pagora::player

int main(int argc, char** argv) {
  // Made before the tests run and destroyed after the last one, so it is there for the whole of
  // the bus traffic.
  QCoreApplication app(argc, argv);  // QtDBus needs one
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
