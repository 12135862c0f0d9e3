// Every tunewrap test runs against a settings store of its own: the
// configuration folder is a fresh temporary folder, set before Qt reads it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <string>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string config = QDir::tempPath().toStdString() + "/tunewrap-config-XXXXXX";
  if (!::mkdtemp(config.data())) return 2;
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  int status = 0;
  {
    QApplication qt(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  QDir(QString::fromStdString(config)).removeRecursively();
  return status;
}
