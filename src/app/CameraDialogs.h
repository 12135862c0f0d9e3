// The dialogs of the camera preview's menu: the capture delay, the camera
// choice, the camera-page options and the device's own controls. Each is
// keyboard-complete and labelled for a screen reader as the image dialogs
// are; they write their settings on OK only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollBar;

namespace pagora {

// "Capture Time Delay": 0 to 20 seconds. OK stores GammaMenu and makes it
// the working countdown length; Cancel leaves both as they were.
class CCaptureDelayDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CCaptureDelayDlg(QWidget* parent = nullptr);
  int value() const;
  QScrollBar* bar() const { return bar_; }
  QLabel* valueLabel() const { return label_; }
  void accept() override;

 private:
  QScrollBar* bar_;
  QLabel* label_;
};

// "Please Select a Camera": the camera names at their indexes, the camera in
// use selected. OK with an entry selected stores it (UVCCAM and the chosen
// camera's identity, through STORE) and closes; with none it stays open.
class CSwitchCameraDlg : public QDialog {
  Q_OBJECT
 public:
  CSwitchCameraDlg(const std::vector<std::string>& names, int selected, std::function<void(int)> store,
                   QWidget* parent = nullptr);
  QComboBox* list() const { return list_; }
  void accept() override;

 private:
  QComboBox* list_;
  std::function<void(int)> store_;
};

// "DocCam Image Options": how camera pages are treated. OK stores AutoSuper,
// WCCONTRAST, SRBACK, CTYPE, BWTYPE, EXTRACT_WEBCAM, WEBCAMWOLF, NWarp and
// DCOCR in that order; Cancel leaves every setting as it was.
class WebcamImageDlg : public QDialog {
  Q_OBJECT
 public:
  explicit WebcamImageDlg(QWidget* parent = nullptr);
  QCheckBox* box(int id) const;  // by the control ids 7032, 7033, 42804, 7019, 7021, 7028, 7055, 7036
  QScrollBar* removalBar() const { return removal_; }
  void accept() override;

 private:
  void show_();
  int colour_, bw_, dcocr_, superRes_, equalize_, straighten_, nwarp_, maximize_;
  QCheckBox *colourBox_, *bwBox_, *dcocrBox_, *superBox_, *equalizeBox_, *straightenBox_, *nwarpBox_,
      *maximizeBox_;
  QScrollBar* removal_;
  QLabel* removalLabel_;
};

// "Doccam Options": one slider per control the running camera offers
// (brightness, contrast, ... as the device names them). Moving a slider
// sets the control at once; Cancel puts every control back.
struct CameraControlDoor {
  std::function<std::vector<std::pair<std::string, std::vector<int>>>()> list;  // name -> {min, max, value}
  std::function<bool(const std::string&, int)> set;
};
class CamConfigDlg : public QDialog {
  Q_OBJECT
 public:
  CamConfigDlg(CameraControlDoor door, QWidget* parent = nullptr);
  int controlCount() const { return int(bars_.size()); }
  QScrollBar* bar(int i) const { return bars_[size_t(i)]; }
  void reject() override;

 private:
  CameraControlDoor door_;
  std::vector<QScrollBar*> bars_;
  std::vector<std::pair<std::string, int>> before_;
};

}  // namespace pagora
