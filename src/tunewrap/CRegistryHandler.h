#pragma once
// The program's own store of 32-bit values, one group ("subkey") of the
// settings of organisation "Vantorel", application "wavwrap". A store that
// cannot be written is treated as closed: every read gives the default and
// nothing is stored.
#include <QSettings>
#include <QString>
#include <memory>

namespace tunewrap {

class CRegistryHandler {
 public:
  explicit CRegistryHandler(const QString& subkey);

  bool IsOpen() const { return open_; }
  int ReadDword(const QString& name, int defaultValue) const;
  // True when the value was stored.
  bool WriteDword(const QString& name, int value);
  QString ReadString(const QString& name) const;

  // Where the values live (for messages and tests).
  QString FileName() const { return settings_->fileName(); }

 private:
  std::unique_ptr<QSettings> settings_;
  QString subkey_;
  bool open_ = false;
};

}  // namespace tunewrap
