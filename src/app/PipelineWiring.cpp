#include "app/PipelineWiring.h"

#include "acquire/CImageObj.h"
#include "acquire/CImdemoDoc.h"
#include "acquire/ImageFiles.h"
#include "app/CMainFrame.h"
#include "app/SpeechWiring.h"
#include "pipeline/PageOrientation.h"
#include "app/MainWindowShell.h"
#include "pipeline/PieceRecognition.h"
#include "pipeline/Recognition.h"
#include "base/Language.h"
#include "base/Settings.h"
#include "app/QtPipelineShell.h"
#include "pipeline/ReadingPipeline.h"
#include "speech/ProgressTicker.h"

namespace pagora {

struct PipelineWiring::Parts {
  std::unique_ptr<speech::ProgressTicker> ticker;
  std::unique_ptr<MainWindowShell> gui;
  std::unique_ptr<QtPipelineShell> shell;
  std::unique_ptr<ReadingPipeline> pipeline;
};

PipelineWiring::PipelineWiring(CMainFrame& frame, SpeechWiring* speech, std::function<bool()> exiting)
    : parts_(std::make_unique<Parts>()) {
  ConfigureKocrData();
  speech::TickerDisplay display;
  display.statusText = [&frame](const std::string& t) { frame.setStatusText(QString::fromStdString(t)); };
  display.progress = [&frame](int percent) { frame.showProgress(percent); };
  // The ticker ticks aloud through the program's sound cues.
  parts_->ticker = std::make_unique<speech::ProgressTicker>(speech ? &speech->cues() : nullptr,
                                                            std::move(display));

  parts_->gui = std::make_unique<MainWindowShell>(frame, speech, *parts_->ticker, std::move(exiting));
  parts_->shell = std::make_unique<QtPipelineShell>(*parts_->gui);
  // In accessible mode the first page's words wait on the engines: they
  // load their trained data now, while the user lays the page down.
  if (speech) {
    const int language = Settings().Language.load();
    if (ModeOf(Settings()) == Mode::Accessible && !TrainedDataProblem(language, TessdataFolder(), true))
      if (const LanguageInfo* l = FindLanguage(language)) WarmRecognitionPool(std::string(l->ocrCode), TessdataFolder());
  }
  parts_->pipeline = std::make_unique<ReadingPipeline>(*parts_->shell);

  ReadingPipeline* pipeline = parts_->pipeline.get();
  frame.services.recognise = [pipeline](CImdemoDoc& doc, RecognitionRequest kind) {
    // Vector pictures are never recognised (they have no pixels of their own).
    if (doc.kitImage() == nullptr || (doc.imageObj() && doc.imageObj()->isVector())) return;
    // The job works on its own copy: the window may close meanwhile.
    kit::ImgHandle page = kit::ImgCopy(doc.kitImage(), 0, 0, nullptr, kit::kCopyExact);
    switch (kind) {
      case RecognitionRequest::OcrCommand:
        pipeline->RecognizeCurrentImage(std::move(page));
        break;
      case RecognitionRequest::OpenedFile: {
        const CImageObj* obj = doc.imageObj();
        if (obj == nullptr) return;
        pipeline->RecognizeOpenedFile(obj->fileName, obj->pageCount, PdfRasterDpi(), std::move(page));
        break;
      }
      case RecognitionRequest::Pasted:
        pipeline->RecognizePasted(std::move(page));
        break;
    }
  };
}

PipelineWiring::~PipelineWiring() {
  parts_->pipeline.reset();
  parts_->shell.reset();
  parts_->gui.reset();
}

ReadingPipeline& PipelineWiring::pipeline() { return *parts_->pipeline; }

}  // namespace pagora
