/*
 * Opens the spelling dictionary of a language bit and checks single words with it. Finnish goes to
 * libvoikko; the other bits are looked up in a table of names, which are then searched for in a
 * list of folders. Either way the caller owns the result and sees only the SpellDictionary
 * interface, while each class converts the QString to the bytes its library reads.
 */
#include "textwindow/SpellDictionary.h"

#include <hunspell/hunspell.hxx>
#include <libvoikko/voikko.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

Q_LOGGING_CATEGORY(lcSpelling, "pagora.textwindow.spelling")

namespace pagora {

namespace {

class HunspellDictionary : public SpellDictionary {
 public:
  // Loads both files, then chooses the conversion Check will use from the encoding the dictionary
  // declares: UTF-8, Latin-1, or another one kept by name in encodingName_. An empty declaration
  // counts as UTF-8.
  HunspellDictionary(const QString& aff, const QString& dic, const QString& name)
      : hunspell_(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData()),
        name_(name) {
    const QString encoding = QString::fromStdString(hunspell_.get_dict_encoding()).trimmed();
    latin1_ = encoding.compare("ISO8859-1", Qt::CaseInsensitive) == 0 ||
              encoding.compare("ISO-8859-1", Qt::CaseInsensitive) == 0;
    utf8_ = encoding.isEmpty() || encoding.compare("UTF-8", Qt::CaseInsensitive) == 0;
    if (!latin1_ && !utf8_) {
      encodingName_ = encoding.toLatin1();
      // Tried once here, so that Check builds its encoder only from a name Qt has accepted.
      if (!QStringEncoder(encodingName_.constData()).isValid()) utf8_ = true;  // best effort
    }
  }

  bool Check(const QString& word) const override {
    std::string bytes;
    if (utf8_) {
      bytes = word.toStdString();
    } else if (latin1_) {
      for (QChar c : word) {
        // Latin-1 ends at U+00FF, so a word such as "œuvre" (œ is U+0153) cannot be put to this
        // dictionary and passes as right.
        if (c.unicode() > 0xFF) return true;
      }
      bytes = word.toLatin1().toStdString();
    } else {
      QStringEncoder encoder(encodingName_.constData(), QStringConverter::Flag::ConvertInvalidToNull);
      // The QByteArray type matters: encode() returns a proxy that converts only when it is
      // assigned. With auto the conversion would not have run yet when hasError() is asked below.
      const QByteArray encoded = encoder.encode(word);
      if (encoder.hasError()) return true;
      bytes = encoded.toStdString();
    }
    return hunspell_.spell(bytes);
  }

  QString Name() const override { return name_; }

 private:
  mutable Hunspell hunspell_;  // spell() is not const, but looks only
  QString name_;
  bool latin1_ = false;
  bool utf8_ = false;
  QByteArray encodingName_;
};

// Lets unique_ptr end the voikko instance together with the dictionary that owns it.
struct VoikkoDeleter {
  void operator()(VoikkoHandle* h) const { voikkoTerminate(h); }
};

class VoikkoDictionary : public SpellDictionary {
 public:
  explicit VoikkoDictionary(VoikkoHandle* handle) : handle_(handle) {}
  bool Check(const QString& word) const override {
    // Only a definite "failed" marks the word. The other results, among them voikko's internal and
    // conversion errors, count as right.
    return voikkoSpellCstr(handle_.get(), word.toUtf8().constData()) != VOIKKO_SPELL_FAILED;
  }
  QString Name() const override { return "voikko fi"; }

 private:
  std::unique_ptr<VoikkoHandle, VoikkoDeleter> handle_;
};

struct DictionaryNames {
  int bit;
  std::array<const char*, 3> names;  // tried in order
};

// Null fills the unused places and is skipped in the search. Finnish is not in the table, because
// OpenSpellDictionary handles its bit before looking here.
constexpr std::array kDictionaries{
    DictionaryNames{1, {"en_US", "en_GB", nullptr}},
    DictionaryNames{4, {"fr_FR", "fr", nullptr}},
    DictionaryNames{8, {"de_DE", "de_AT", "de_CH"}},
    DictionaryNames{16, {"it_IT", nullptr, nullptr}},
    DictionaryNames{32, {"es_ES", nullptr, nullptr}},
    DictionaryNames{64, {"pt_BR", "pt_PT", nullptr}},
    DictionaryNames{128, {"sv_SE", "sv_FI", nullptr}},
    DictionaryNames{256, {"da_DK", nullptr, nullptr}},
    DictionaryNames{512, {"nb_NO", "nn_NO", "no_NO"}},
    DictionaryNames{1024, {"nl_NL", "nl", nullptr}},
};

constexpr int kFinnish = 2048;

}  // namespace

QStringList HunspellSearchFolders() {
  QStringList folders;
  const QString dicPath = qEnvironmentVariable("DICPATH");
  // These folders are used as they stand, whereas the XDG ones below get "/hunspell" added. Empty
  // parts are skipped, since an empty name would lead to the root folder.
  for (const QString& f : dicPath.split(':', Qt::SkipEmptyParts)) folders << f;
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + "/.local/share";
  folders << dataHome + "/hunspell";
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = "/usr/local/share:/usr/share";
  for (const QString& f : dataDirs.split(':', Qt::SkipEmptyParts)) folders << f + "/hunspell";
  return folders;
}

std::unique_ptr<SpellDictionary> OpenSpellDictionary(int languageBit) {
  if (languageBit == kFinnish) {
    const char* error = nullptr;
    VoikkoHandle* handle = voikkoInit(&error, "fi", nullptr);
    if (handle == nullptr) {
      qCInfo(lcSpelling) << "no Finnish spelling:" << (error ? error : "voikko failed");
      return nullptr;
    }
    return std::make_unique<VoikkoDictionary>(handle);
  }
  for (const auto& entry : kDictionaries) {
    if (entry.bit != languageBit) continue;
    const QStringList folders = HunspellSearchFolders();
    // The order of names outweighs the order of folders: en_US in the last folder is taken before
    // en_GB in the first.
    for (const char* name : entry.names) {
      if (name == nullptr) continue;
      for (const QString& folder : folders) {
        const QString base = folder + "/" + QString::fromLatin1(name);
        // Hunspell needs the pair, so a folder with only one of the two files is passed over and
        // the search goes on.
        if (QFileInfo::exists(base + ".aff") && QFileInfo::exists(base + ".dic")) {
          return std::make_unique<HunspellDictionary>(base + ".aff", base + ".dic",
                                                      QString::fromLatin1(name));
        }
      }
    }
    qCInfo(lcSpelling) << "no spelling dictionary for language" << languageBit;
    return nullptr;
  }
  // Reached only for a bit that is neither Finnish nor in the table; unlike a missing dictionary,
  // this is not logged.
  return nullptr;
}

}  // namespace pagora
