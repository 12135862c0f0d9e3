/*
 * Wraps QSettings so that reads fall back to defaults and a failed write closes the store for the
 * rest of the object's life.
 */
#include "tunewrap/CRegistryHandler.h"

namespace tunewrap {

CRegistryHandler::CRegistryHandler(const QString& subkey)
    : settings_(std::make_unique<QSettings>(QStringLiteral("Vantorel"), QStringLiteral("wavwrap"))),
      subkey_(subkey) {
  open_ = settings_->isWritable() && settings_->status() == QSettings::NoError;
}

int CRegistryHandler::ReadDword(const QString& name, int defaultValue) const {
  if (!open_) return defaultValue;
  const QVariant value = settings_->value(subkey_ + '/' + name);
  bool ok = false;
  const qlonglong number = value.toLongLong(&ok);
  // Accepts signed and unsigned 32-bit spellings: 4294967295 reads as -1, while 4294967296 gives
  // the default, as does a missing value.
  if (!ok || number < INT32_MIN || number > UINT32_MAX) return defaultValue;
  return static_cast<int>(static_cast<std::uint32_t>(number));
}

bool CRegistryHandler::WriteDword(const QString& name, int value) {
  if (!open_) return false;
  settings_->setValue(subkey_ + '/' + name, value);
  // Writes at once, so that the status below reflects this value.
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    open_ = false;
    return false;
  }
  return true;
}

QString CRegistryHandler::ReadString(const QString& name) const {
  if (!open_) return {};
  return settings_->value(subkey_ + '/' + name).toString();
}

}  // namespace tunewrap
