#include "store/qt/QSettingsIniFile.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WideText_win.h"
#else
#include <sys/stat.h>
#endif

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>
#include <mutex>
#include <set>
#include <vector>

#include "platform/GbkText.h"
#include "platform/StationError.h"

namespace velmora {

namespace {

// What tells one saved version of the file from another: QSettings saves by
// renaming a new file over the old one, so a save gives a new inode.
struct FileIdentity {
  bool exists = false;
  unsigned long long dev = 0;
  unsigned long long ino = 0;
  long long mtimeNs = 0;
  long long size = 0;
  bool operator==(const FileIdentity&) const = default;
};

#ifdef _WIN32
// The volume and the file index stand for the device and the inode; the
// path goes through the wide call, whatever its characters.
FileIdentity identityOf(const std::string& path) {
  HANDLE h = CreateFileW(utf8ToWide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return {};
  const auto join = [](DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; };
  return {true, info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
          static_cast<long long>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) * 100,
          static_cast<long long>(join(info.nFileSizeHigh, info.nFileSizeLow))};
}
#else
FileIdentity identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<long long>(st.st_size)};
}
#endif

// A file with lines QSettings does not understand is reported once per run,
// not at every save.
std::mutex g_reportedMutex;
std::set<std::string> g_formatReported;

bool firstFormatReport(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_reportedMutex);
  return g_formatReported.insert(path).second;
}

// A line of the file whose bytes are neither UTF-8 nor GBK: QSettings would
// read and save it with replacement characters, so its bytes are put back
// after each save.
struct RawLine {
  QByteArray section;
  QByteArray key;
  QByteArray bytes;
};

// What the file holds once a Windows editor's habits are undone: without a
// UTF-8 byte-order mark, and with lines in the ANSI code page (GBK) as UTF-8.
struct PreparedText {
  QByteArray text;
  bool changed = false;
  std::vector<RawLine> raw;
};

bool isUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  (void)QString(decoder(bytes));
  return !decoder.hasError();
}

// The section a header line opens, or nothing when the line is no header.
std::optional<QByteArray> sectionOf(const QByteArray& line) {
  const QByteArray t = line.trimmed();
  if (!t.startsWith('[')) return std::nullopt;
  const qsizetype end = t.indexOf(']');
  if (end < 0) return std::nullopt;
  return t.mid(1, end - 1).trimmed();
}

QByteArray keyOf(const QByteArray& line) {
  const qsizetype eq = line.indexOf('=');
  return eq < 0 ? QByteArray() : line.left(eq).trimmed();
}

PreparedText prepare(const QByteArray& file) {
  PreparedText out;
  QByteArray bytes = file;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    bytes.remove(0, 3);
    out.changed = true;
  }
  QByteArray section;
  for (const QByteArray& line : bytes.split('\n')) {
    QByteArray kept = line;
    if (const auto s = sectionOf(line)) section = *s;
    if (!isUtf8(line)) {
      std::string utf8;
      if (gbkToUtf8(line.toStdString(), utf8)) {
        kept = QByteArray::fromStdString(utf8);
        out.changed = true;
      } else if (!keyOf(line).isEmpty()) {
        out.raw.push_back({section, keyOf(line), line});
      }
    }
    out.text += kept;
    out.text += '\n';
  }
  out.text.chop(1);
  return out;
}

// Puts the bytes of the raw lines back over what QSettings saved for their
// keys; false when the file could not be rewritten.
bool restoreRawLines(const std::string& path, const std::vector<RawLine>& raw) {
  QFile in(QString::fromStdString(path));
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray saved = in.readAll();
  in.close();
  QByteArray out;
  QByteArray section;
  bool replaced = false;
  const QList<QByteArray> lines = saved.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (const auto s = sectionOf(line)) section = *s;
    const QByteArray key = keyOf(line);
    for (const RawLine& r : raw) {
      if (!key.isEmpty() && key.compare(r.key, Qt::CaseInsensitive) == 0 &&
          section.compare(r.section, Qt::CaseInsensitive) == 0) {
        line = r.bytes;
        if (line.endsWith('\r')) line.chop(1);
        replaced = true;
        break;
      }
    }
    out += line;
    if (i + 1 < lines.size()) out += '\n';
  }
  if (!replaced) return true;
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(out);
  return file.commit();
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

    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return;
    PreparedText prepared = prepare(file.readAll());
    raw_ = std::move(prepared.raw);
    if (prepared.changed) takeValuesFrom(prepared.text);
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
    // A value the station writes replaces whatever bytes the file held.
    std::erase_if(raw_, [&](const RawLine& r) {
      return r.section.compare(QByteArray::fromStdString(section), Qt::CaseInsensitive) == 0 &&
             r.key.compare(QByteArray::fromStdString(key), Qt::CaseInsensitive) == 0;
    });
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
    const bool rewritten = identityOf(path_) != before;
    if (rewritten && !raw_.empty() && !restoreRawLines(path_, raw_)) {
      throw StationError("The settings file " + path_ +
                         " was saved, but the values that are neither UTF-8 nor GBK text could not be put back.");
    }
    if (!raw_.empty() && firstFormatReport(path_ + "\n" + "raw")) {
      throw StationError("The settings file " + path_ + " holds values that are neither UTF-8 nor GBK text (" +
                         rawKeys() + "). They show with replacement characters; their bytes in the file are kept as they were.");
    }
    const bool misread = status == QSettings::FormatError && !prepared_;
    if ((formatProblem_ || misread) && firstFormatReport(path_)) {
      throw StationError("The settings file " + path_ +
                         " holds lines that are not settings, or text that is not UTF-8. "
                         "Those lines were ignored and are left out whenever the file is saved.");
    }
  }

 private:
  // QSettings read the file as it stands; the values it misread are taken
  // again from the prepared text, read through a private copy.
  void takeValuesFrom(const QByteArray& text) {
    QTemporaryFile copy;
    if (!copy.open()) return;
    copy.write(text);
    copy.close();
    QSettings prepared(copy.fileName(), QSettings::IniFormat);
    const QStringList keys = prepared.allKeys();
    // QSettings' own status still tells of the mark or the misread bytes.
    formatProblem_ = prepared.status() == QSettings::FormatError;
    prepared_ = true;
    for (const QString& k : keys) settings_.setValue(k, prepared.value(k));
  }

  std::string rawKeys() const {
    std::string out;
    for (const RawLine& r : raw_) {
      if (!out.empty()) out += ", ";
      out += "[" + r.section.toStdString() + "] " + r.key.toStdString();
    }
    return out;
  }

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
  std::vector<RawLine> raw_;
  bool prepared_ = false;
};

}  // namespace

std::unique_ptr<IniFile> QSettingsIniFactory::open(const std::string& path) {
  if (QFileInfo(QString::fromStdString(path)).isDir()) {
    throw StationError("The settings file " + path + " cannot be read: it is a folder.");
  }
  return std::make_unique<QSettingsIniFile>(path);
}

}  // namespace velmora
