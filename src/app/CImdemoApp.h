// The application object: start-up, the application's own commands, and the
// routing of every command through view, document, main frame and itself.
#pragma once

#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/CommandRouting.h"
#include "base/WorkingFolder.h"

namespace pagora {

class CMainFrame;
class SpeechWiring;
class TextWindowWiring;
class PipelineWiring;
class PlayerWiring;
class CameraWiring;
class ScannerWiring;
class ImageMenu;

// Start-up state besides the settings record.
struct StartupState {
  WorkingFolder workingFolder;
  int englishFlag = 0;  // 10 when the user's language is English, else 0
  bool activationAnnounced = false;
  std::atomic<bool> exiting{false};  // read by the page worker
};

class CImdemoApp : public QObject, public CommandTarget {
  Q_OBJECT
 public:
  CImdemoApp();
  // The routing chain now: active view, its document, the frame, this.
  std::vector<CommandTarget*> chain() const;
  ~CImdemoApp() override;

  // Where the program's components are (the editor, help documents); the
  // program's own folder unless set before InitInstance.
  void setProgramFolder(std::filesystem::path folder) { programFolder_ = std::move(folder); }

  // The start-up sequence; false when the main window could not be made or
  // the text window's component is missing (the program then ends).
  bool InitInstance();
  int failureExitCode() const { return failureExitCode_; }

  // Routes ID along the chain; returns false when nobody handles it.
  bool dispatch(int id);
  CommandState state(int id);

  CMainFrame* mainFrame() const { return frame_.get(); }
  CameraWiring* camera() const { return camera_.get(); }
  SpeechWiring* speech() const { return speech_.get(); }
  StartupState& startup() { return startup_; }

  bool onCommand(int id) override;
  std::optional<CommandState> commandState(int id) const override;

  // Replaces the active view and document in front of the frame (tests).
  using ActiveTargets = std::function<std::vector<CommandTarget*>()>;
  void setActiveTargetsProvider(ActiveTargets provider) { activeTargets_ = std::move(provider); }

 private:
  void OnAbout();
  void OnOpenWebPage(int id);

  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<SpeechWiring> speech_;
  std::unique_ptr<TextWindowWiring> textWindow_;
  std::filesystem::path programFolder_;
  int failureExitCode_ = 1;
  std::unique_ptr<PipelineWiring> pipeline_;
  std::unique_ptr<PlayerWiring> player_;
  std::unique_ptr<CameraWiring> camera_;  // hands its stills to the pipeline
  std::unique_ptr<ScannerWiring> scanner_;
  std::unique_ptr<ImageMenu> imageMenu_;
  StartupState startup_;
  ActiveTargets activeTargets_;
};

// Creates the Qt application and the program, runs the event loop.
int RunGraphicalProgram(int argc, char** argv);

// The user's language is English (the test that decides which left-over
// working files are deleted at start).
int EnglishLocaleFlag();

}  // namespace pagora
