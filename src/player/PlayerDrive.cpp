/*
 * Turns what UDisks2 or the mount table reports into DriveCandidate records and picks the first
 * one that accepts a new file. FindPlayerDrive asks CandidatesFromUDisks2 and falls back to the
 * mount table when no usable reply came, so a service that answers with no drives ends the search
 * there. Either list then goes through ChoosePlayer, which sorts it and probes the removable
 * drives by writing to them. PowerOffPlayer later works on the chosen record and needs its two
 * object paths, which the UDisks2 route alone fills in.
 */
#include "player/PlayerDrive.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace pagora::player {
namespace fs = std::filesystem;

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kRoot = "/org/freedesktop/UDisks2";

// Gives the first line without its line feed. A file that cannot be opened gives an empty string,
// which the comparison with "1" in BlockIsRemovable takes as not removable.
std::string ReadSmallFile(const fs::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  return s;
}

// "\040" and friends in mountinfo fields.
std::string Unescape(std::string_view field) {
  // A backslash followed by three octal digits becomes one byte: "\040" is 0*64 + 4*8 + 0 = 32, a
  // space. Any other backslash is copied as it stands. The index moves past the whole sequence, so
  // a decoded backslash ("\134", 92) is not taken for the start of another escape.
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view oct = field.substr(i + 1, 3);
      if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += char((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The block device's own folder, or its whole disk's for a partition.
bool BlockIsRemovable(const fs::path& sysfsBlock, const std::string& name) {
  std::error_code ec;
  const fs::path dev = sysfsBlock / name;
  if (!fs::exists(dev, ec)) return false;
  fs::path disk = dev;
  // The entries of /sys/class/block are links, so the path is resolved before its parent is taken:
  // the real folder of sdb1 lies inside that of sdb, where the "removable" attribute is. The
  // parent of the unresolved path would just be the class folder.
  if (fs::exists(dev / "partition", ec)) disk = fs::canonical(dev, ec).parent_path();
  if (ReadSmallFile(disk / "removable") == "1") return true;
  // A USB stick often says it is fixed; the bus tells.
  const fs::path real = fs::canonical(disk, ec);
  return !ec && real.string().find("/usb") != std::string::npos;
}

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

QDBusConnection Bus(const std::string& address) {
  if (address.empty()) return QDBusConnection::systemBus();
  // Qt keeps connections by name, so a name derived from the address lets repeated calls share one
  // connection, while another address gets its own.
  return QDBusConnection::connectToBus(QString::fromStdString(address),
                                       QStringLiteral("pagora-udisks-") + QString::fromStdString(address));
}

std::string BytesToString(const QByteArray& bytes) {
  // Trailing zeros are dropped because UDisks2 ends its path strings with one; left in,
  // "/dev/sdb1" would compare unequal to the same name from elsewhere.
  QByteArray b = bytes;
  while (!b.isEmpty() && b.back() == '\0') b.chop(1);
  return b.toStdString();
}

// An "aay" property: a list of zero-terminated byte strings.
std::vector<std::string> ByteArrayList(const QVariant& value) {
  std::vector<std::string> out;
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
      QByteArray item;
      arg >> item;
      out.push_back(BytesToString(item));
    }
    arg.endArray();
  } else if (value.canConvert<QList<QByteArray>>()) {
    for (const QByteArray& item : value.value<QList<QByteArray>>()) out.push_back(BytesToString(item));
  }
  return out;
}

QByteArray ByteArray(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) {
    QByteArray b;
    value.value<QDBusArgument>() >> b;
    return b;
  }
  return value.toByteArray();
}

QString ObjectPath(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  if (value.canConvert<QDBusArgument>()) {
    QDBusObjectPath p;
    value.value<QDBusArgument>() >> p;
    return p.path();
  }
  return value.toString();
}

}  // namespace

bool CanCreateTestFile(const fs::path& root) {
  // "test.out" as the description names it, unless the user has one.
  const std::string names[] = {"test.out", ".pagora-test-" + std::to_string(::getpid()) + ".out"};
  for (const std::string& name : names) {
    const fs::path p = root / name;
    // O_EXCL makes the call fail on a name that exists, so whatever is deleted below was created
    // here. An existing name (EEXIST) leads on to the second name, which holds the process id; any
    // other error, such as a read-only file system, settles the answer at once.
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(p.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

std::optional<DriveCandidate> ChoosePlayer(std::vector<DriveCandidate> candidates) {
  // The order is plain string order, so /dev/sda1 comes before /dev/sdb1, but /dev/sdb10 before
  // /dev/sdb2. The mount point decides between two mounts of one device, which keeps the choice
  // independent of the order the system listed them in.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const DriveCandidate& a, const DriveCandidate& b) {
                     return a.device != b.device ? a.device < b.device : a.mountPoint < b.mountPoint;
                   });
  for (const DriveCandidate& c : candidates)
    if (c.removable && CanCreateTestFile(c.mountPoint)) return c;
  return std::nullopt;
}

std::vector<DriveCandidate> CandidatesFromMountTable(std::string_view mountinfo,
                                                     const fs::path& sysfsBlock) {
  std::vector<DriveCandidate> out;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::istringstream words(line);
    std::vector<std::string> f;
    std::string w;
    while (words >> w) f.push_back(w);
    // The number of optional fields varies, so the type and source are counted from the lone "-"
    // and not from the start. In "36 35 8:17 / /media/stick rw shared:1 - vfat /dev/sdb1 rw" field
    // 3 is "/", field 4 the mount point, and two past the dash is /dev/sdb1. The length checks
    // keep these accesses inside the vector.
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || std::distance(dash, f.end()) < 3)
      continue;
    const std::string source = Unescape(*(dash + 2));
    if (source.rfind("/dev/", 0) != 0) continue;
    if (f[3] != "/") continue;  // a bind mount of a folder inside a drive
    DriveCandidate c;
    c.device = source;
    c.mountPoint = Unescape(f[4]);
    c.removable = BlockIsRemovable(sysfsBlock, fs::path(source).filename().string());
    if (c.removable) out.push_back(c);
  }
  return out;
}

std::vector<DriveCandidate> CandidatesFromUDisks2(const std::string& busAddress, bool* serviceAnswered) {
  *serviceAnswered = false;
  std::vector<DriveCandidate> out;
  QDBusConnection bus = Bus(busAddress);
  if (!bus.isConnected()) return out;
  qDBusRegisterMetaType<Interfaces>();
  qDBusRegisterMetaType<ManagedObjects>();
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kRoot,
                                                     "org.freedesktop.DBus.ObjectManager",
                                                     "GetManagedObjects");
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  // An error or a timeout after five seconds leaves *serviceAnswered false, which sends
  // FindPlayerDrive to the mount table. From here on even an empty list counts as an answer.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
  *serviceAnswered = true;
  ManagedObjects objects;
  reply.arguments().first().value<QDBusArgument>() >> objects;

  for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
    const Interfaces& ifaces = it.value();
    const auto fsIt = ifaces.find("org.freedesktop.UDisks2.Filesystem");
    const auto blockIt = ifaces.find("org.freedesktop.UDisks2.Block");
    if (fsIt == ifaces.end() || blockIt == ifaces.end()) continue;
    const std::vector<std::string> mounts = ByteArrayList(fsIt->value("MountPoints"));
    if (mounts.empty()) continue;
    const QString drivePath = ObjectPath(blockIt->value("Drive"));
    // UDisks2 names "/" as the drive of a block device that has none, such as a loop device. An
    // empty path is turned into the same value, so both fail the lookup and are skipped.
    const auto driveObj = objects.find(QDBusObjectPath(drivePath.isEmpty() ? "/" : drivePath));
    if (driveObj == objects.end()) continue;
    const auto driveIt = driveObj->find("org.freedesktop.UDisks2.Drive");
    if (driveIt == driveObj->end()) continue;
    const QVariantMap& drive = *driveIt;
    DriveCandidate c;
    c.device = BytesToString(ByteArray(blockIt->value("Device")));
    c.mountPoint = mounts.front();
    c.removable = drive.value("Removable").toBool() || drive.value("MediaRemovable").toBool() ||
                  drive.value("ConnectionBus").toString() == "usb";
    c.drivePath = drivePath.toStdString();
    c.blockPath = it.key().path().toStdString();
    if (c.removable) out.push_back(c);
  }
  return out;
}

std::optional<DriveCandidate> FindPlayerDrive(const std::string& busAddress, const fs::path& mountinfo,
                                              const fs::path& sysfsBlock) {
  bool answered = false;
  std::vector<DriveCandidate> candidates = CandidatesFromUDisks2(busAddress, &answered);
  if (!answered) {
    // If the file cannot be opened the text stays empty, the parser finds no lines and the result
    // is no player.
    std::ifstream in(mountinfo.empty() ? fs::path("/proc/self/mountinfo") : mountinfo);
    std::stringstream text;
    text << in.rdbuf();
    candidates = CandidatesFromMountTable(text.str(), sysfsBlock.empty() ? fs::path("/sys/class/block") : sysfsBlock);
  }
  return ChoosePlayer(std::move(candidates));
}

bool PowerOffPlayer(const DriveCandidate& drive, const std::string& busAddress) {
  ::sync();
  // Candidates from the mount table carry no object paths, so they end here, with the sync above
  // already done.
  if (drive.blockPath.empty() || drive.drivePath.empty()) return false;
  QDBusConnection bus = Bus(busAddress);
  if (!bus.isConnected()) return false;
  QDBusMessage unmount = QDBusMessage::createMethodCall(
      kService, QString::fromStdString(drive.blockPath), "org.freedesktop.UDisks2.Filesystem", "Unmount");
  unmount << QVariantMap();
  // The unmount must succeed before power is cut. A busy file system gives an error reply, and the
  // drive is then left running and false returned. The calling thread may wait up to 30 seconds
  // here, and as long again for the power-off.
  if (bus.call(unmount, QDBus::Block, 30000).type() != QDBusMessage::ReplyMessage) return false;
  QDBusMessage off = QDBusMessage::createMethodCall(
      kService, QString::fromStdString(drive.drivePath), "org.freedesktop.UDisks2.Drive", "PowerOff");
  off << QVariantMap();
  // Some card readers cannot be powered off; unmounted, they are safe to pull.
  bus.call(off, QDBus::Block, 30000);
  return true;
}

}  // namespace pagora::player
