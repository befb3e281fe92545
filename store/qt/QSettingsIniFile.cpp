#include "store/qt/QSettingsIniFile.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <mutex>
#include <set>

#include "platform/StationError.h"

namespace velmora {

namespace {

// What tells one saved version of the file from another: QSettings saves by
// renaming a new file over the old one, so a save gives a new inode.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  long long mtimeNs = 0;
  off_t size = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_size};
}

// A file with lines QSettings does not understand is reported once per run,
// not at every save.
std::mutex g_reportedMutex;
std::set<std::string> g_formatReported;

bool firstFormatReport(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_reportedMutex);
  return g_formatReported.insert(path).second;
}

class QSettingsIniFile : public IniFile {
 public:
  explicit QSettingsIniFile(const std::string& path)
      : path_(path), settings_(QString::fromStdString(path), QSettings::IniFormat) {
    // Parse every section now, so a file that cannot be read or is not
    // understood is known before anything is written.
    (void)settings_.allKeys();
    if (settings_.status() == QSettings::AccessError) {
      throw StationError("The settings file " + path_ + " cannot be read (access denied).");
    }
    formatProblem_ = settings_.status() == QSettings::FormatError;
  }

  std::optional<std::string> read(const std::string& section, const std::string& key) override {
    const QString k = resolve(section, key);
    if (k.isEmpty()) return std::nullopt;
    const QVariant v = settings_.value(k);
    if (!v.isValid()) return std::nullopt;
    // An unquoted comma makes QSettings read a list; an INI value is one text.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
  }

  void write(const std::string& section, const std::string& key, const std::string& value) override {
    QString k = resolve(section, key);
    if (k.isEmpty()) k = sectionSpelling(section) + QLatin1Char('/') + QString::fromStdString(key);
    settings_.setValue(k, QString::fromStdString(value));
    dirty_ = true;
  }

  void flush() override {
    const FileIdentity before = identityOf(path_);
    settings_.sync();
    const QSettings::Status status = settings_.status();
    // A format problem found while reading hides later access errors in
    // QSettings' status, so a save is also checked on the file itself.
    const bool unsaved = status == QSettings::AccessError || (dirty_ && identityOf(path_) == before);
    if (unsaved) {
      throw StationError("The settings file " + path_ +
                         " cannot be written (access denied or the folder is read only). "
                         "The settings in use were not saved; the file was left as it was.");
    }
    dirty_ = false;
    if ((formatProblem_ || status == QSettings::FormatError) && firstFormatReport(path_)) {
      throw StationError("The settings file " + path_ +
                         " holds lines that are not settings, or text that is not UTF-8. "
                         "Those lines were ignored and are left out whenever the file is saved.");
    }
  }

 private:
  // The stored spelling of section/key: as given when present, else the
  // first one equal without regard to case (a Windows INI reader ignores
  // case), else empty.
  QString resolve(const std::string& section, const std::string& key) {
    const QString s = QString::fromStdString(section);
    const QString k = QString::fromStdString(key);
    if (settings_.contains(s + QLatin1Char('/') + k)) return s + QLatin1Char('/') + k;
    QStringList groups;
    const QStringList all = settings_.childGroups();
    if (all.contains(s)) groups << s;
    for (const QString& g : all) {
      if (g != s && g.compare(s, Qt::CaseInsensitive) == 0) groups << g;
    }
    for (const QString& g : groups) {
      settings_.beginGroup(g);
      const QStringList keys = settings_.childKeys();
      settings_.endGroup();
      for (const QString& stored : keys) {
        if (stored.compare(k, Qt::CaseInsensitive) == 0) return g + QLatin1Char('/') + stored;
      }
    }
    return {};
  }

  // The stored spelling of a section, else the one given: a new key joins
  // its section even where the file spells the name in another case, so the
  // file never holds one section under two headers.
  QString sectionSpelling(const std::string& section) {
    const QString s = QString::fromStdString(section);
    const QStringList all = settings_.childGroups();
    if (all.contains(s)) return s;
    for (const QString& g : all) {
      if (g.compare(s, Qt::CaseInsensitive) == 0) return g;
    }
    return s;
  }

  std::string path_;
  QSettings settings_;
  bool formatProblem_ = false;
  bool dirty_ = false;
};

}  // namespace

std::unique_ptr<IniFile> QSettingsIniFactory::open(const std::string& path) {
  if (QFileInfo(QString::fromStdString(path)).isDir()) {
    throw StationError("The settings file " + path + " cannot be read: it is a folder.");
  }
  return std::make_unique<QSettingsIniFile>(path);
}

}  // namespace velmora
