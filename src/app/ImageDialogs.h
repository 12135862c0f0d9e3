// The dialogs of the "Image  " menu and "Configure OCR Options".
//
// Each dialog is keyboard-complete (labels carry mnemonics and are the
// buddies of their controls, the tab order follows the layout, Enter is OK
// and Escape Cancel) and readable by a screen reader: every control has its
// label as accessible name, and every scroll bar speaks its value through
// its accessible description, kept up to date as it moves.
//
// The dialogs only gather values; the settings they own are written on OK
// (and re-read on Cancel) as the recognition chain expects. Running the
// command is the caller's business.
#pragma once

#include <QDialog>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace pagora {

// A scroll bar with the behaviour all these dialogs share: arrows move by 1,
// clicks beside the thumb by 10, dragging sets the position directly; the
// value is clamped to the range, and the value label (when given) shows it
// as "%4d    ". NAME is the bar's accessible name.
QScrollBar* MakeValueBar(QWidget* parent, const QString& name, int minimum, int maximum, int value,
                         QLabel* valueLabel);
// "%4d    " of VALUE.
QString ValueLabelText(int value);

// "Adjust Brightness": -100 ("Darken") .. 100 ("Lighten"), starts at 0.
class CBrightnessDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CBrightnessDlg(QWidget* parent = nullptr);
  int amount() const;
  QScrollBar* bar() const { return bar_; }

 private:
  QScrollBar* bar_;
  QLabel* value_;
};

// "Contrast Adjustment": -100 .. 100 on the bar and in "&Percentage"; OK
// refuses a typed value outside the range with the range message.
class CContrastDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CContrastDlg(QWidget* parent = nullptr);
  int percent() const;
  QScrollBar* bar() const { return bar_; }
  QLineEdit* edit() const { return edit_; }
  // The text of the range message.
  static QString RangeMessage();
  void accept() override;

 private:
  void takeTypedValue();
  QScrollBar* bar_;
  QLineEdit* edit_;
};

// "Scale Image": width and height, starting with the image's size, and the
// buttons "2x", "4x", "/2", "/4", "Thumbnail" (divide by 16). OK refuses a
// size of 0 or one beyond the kit's page limit with a message.
class CScaleDlg : public QDialog {
  Q_OBJECT
 public:
  CScaleDlg(int width, int height, QWidget* parent = nullptr);
  int newWidth() const;
  int newHeight() const;
  QLineEdit* widthEdit() const { return width_; }
  QLineEdit* heightEdit() const { return height_; }
  QPushButton* button(const QString& text) const;
  void accept() override;

 private:
  void multiply(int numerator, int denominator);
  QLineEdit* width_;
  QLineEdit* height_;
};

// "Color Depth Management": "24 Bit", "256 Colors", "2 Color"; the button
// of the image's depth is selected on opening. "Set Colors" is OK.
class CColorDepthDlg : public QDialog {
  Q_OBJECT
 public:
  CColorDepthDlg(int bitCount, QWidget* parent = nullptr);
  // 16777216, 256 or 2.
  long long colours() const;
  QRadioButton* button24() const { return b24_; }
  QRadioButton* button256() const { return b256_; }
  QRadioButton* button2() const { return b2_; }

 private:
  QRadioButton* b24_;
  QRadioButton* b256_;
  QRadioButton* b2_;
};

// "Binarize": removal strength (OCR_REMOVAL_S, 61 when absent) 0..150,
// "Equalize Contrast" (OCR_CONENHANCE_S), "Maximize Contrast" (WOLF). OK
// writes OCR_CONENHANCE_S, OCR_REMOVAL_S and WOLF in this order; Cancel
// leaves all three as they were.
class CBinarizeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CBinarizeDlg(QWidget* parent = nullptr);
  QScrollBar* bar() const { return bar_; }
  QCheckBox* equalize() const { return equalize_; }
  QCheckBox* maximize() const { return maximize_; }
  void accept() override;
  void reject() override;

 private:
  QScrollBar* bar_;
  QCheckBox* equalize_;
  QCheckBox* maximize_;
  int savedRemoval_, savedEqualize_, savedMaximize_;
};

// "Adjust Sharpness": strength SharpenSizeBin (0 when absent) on a bar of
// 0..5; a scrolled value is clamped to 1..10. OK writes SharpenSizeBin,
// Cancel restores it.
class CSharpenDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSharpenDlg(QWidget* parent = nullptr);
  int strength() const { return strength_; }
  QScrollBar* bar() const { return bar_; }
  QLabel* valueLabel() const { return value_; }
  void accept() override;
  void reject() override;

 private:
  QScrollBar* bar_;
  QLabel* value_;
  int strength_;
  int saved_;
};

// "Configure OCR Options": the switches of the recognition chain.
class COcrOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit COcrOptionsDlg(QWidget* parent = nullptr);
  QCheckBox* box(int id) const;  // by the control ids 7042, 7041, 1102, 7037, 1077, 1034, 1008
  QScrollBar* bar() const { return bar_; }
  QPushButton* defaultButton() const { return default_; }
  void accept() override;
  void reject() override;

 private:
  void showValues();
  void setDefaults();
  QCheckBox* camera_;
  QCheckBox* scanner_;
  QCheckBox* equalize_;
  QCheckBox* maximize_;
  QCheckBox* neuralWarp_;
  QCheckBox* straighten_;
  QCheckBox* smallPrint_;
  QScrollBar* bar_;
  QLabel* value_;
  QPushButton* default_;
  // Working values while the dialog is open.
  int cameraType_ = 1, conEnhance_ = 0, wolf_ = 0, nw_ = 0, straight_ = 0, smallPrint_v_ = 0, backSize_ = 61;
};

}  // namespace pagora
