#include "store/qt/QSettingsIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <map>
#include <vector>

#include "platform/GbkText.h"
#include "platform/StationError.h"

namespace velmora {

namespace {

// How many names a box lists before it only counts the rest.
constexpr std::size_t kNamesShown = 10;

// A line the file holds that is no text (neither UTF-8 nor GBK, or with a
// NUL byte): QSettings would read and save it with replacement characters,
// so QSettings never sees it, and its bytes go back into every save.
struct KeptLine {
  enum class Place {
    Top,          // before any section header: at the top of the file
    InSection,    // in a section: where its placeholder key is saved
    NoTextBlock,  // under a header that is no text: at the end of the file
  };
  Place place;
  QByteArray section;  // the header's name, as the file spells it
  QByteArray key;      // empty for a line without '='
  QByteArray bytes;    // the line without its end
  int lineNumber;
  bool replaced = false;  // the station wrote its key
};

// The key that stands in for a kept line inside QSettings; QSettings saves
// it unchanged ('.' needs no escape), so the line goes back where it was.
QByteArray placeholderKey(std::size_t index) { return "velmora.kept.line." + QByteArray::number(qulonglong(index)); }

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

// A line QSettings reads without complaint: blank, a ';' comment, a header,
// a key. ('#' starts no comment for QSettings, nor for a Windows INI reader.)
bool isSettingLine(const QByteArray& line) {
  const QByteArray t = line.trimmed();
  if (t.isEmpty() || t.startsWith(';')) return true;
  if (t.startsWith('[')) return t.contains(']');
  return t.contains('=');
}

// Bytes as a box can show them: text as it is; a NUL as \0, other control
// bytes and bytes that are no UTF-8 as \xHH. A NUL would end the box's text.
std::string shown(const QByteArray& bytes) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  const auto escape = [&](unsigned char b) {
    if (b == 0) {
      out += "\\0";
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  };
  qsizetype i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b == 0x7F) {
      escape(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    const QByteArray sequence = bytes.mid(i, length);
    if (length > 0 && sequence.size() == length && isUtf8(sequence)) {
      out += sequence.toStdString();
      i += length;
    } else {
      escape(b);
      ++i;
    }
  }
  return out;
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > kNamesShown) out += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return out;
}

// The file as QSettings gets to read it: without a UTF-8 byte-order mark,
// lines in the ANSI code page (GBK) as UTF-8, and each kept line replaced by
// its placeholder key (or left out, where it is no line of a section).
struct PreparedText {
  QByteArray text;
  std::vector<KeptLine> kept;
  std::vector<int> notSettings;  // line numbers, from 1
};

PreparedText prepare(const QByteArray& file) {
  PreparedText out;
  QByteArray bytes = file;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QByteArray section;
  bool inSection = false;
  bool sectionIsText = true;
  int number = 0;
  for (QByteArray line : bytes.split('\n')) {
    ++number;
    if (line.endsWith('\r')) line.chop(1);
    bool text = !line.contains('\0');
    if (text && !isUtf8(line)) {
      std::string utf8;
      text = gbkToUtf8(line.toStdString(), utf8);
      if (text) line = QByteArray::fromStdString(utf8);
    }
    const auto header = sectionOf(line);
    if (header) {
      section = *header;
      inSection = true;
      sectionIsText = text;
    }
    if (!sectionIsText) {
      // Blank lines are no part of what is kept: a save has its own.
      if (line.trimmed().isEmpty()) continue;
      out.kept.push_back({KeptLine::Place::NoTextBlock, section, header ? QByteArray() : keyOf(line), line, number});
      continue;
    }
    if (!text) {
      const KeptLine::Place place = inSection ? KeptLine::Place::InSection : KeptLine::Place::Top;
      out.kept.push_back({place, section, keyOf(line), line, number});
      if (place == KeptLine::Place::InSection) out.text += placeholderKey(out.kept.size() - 1) + "=\n";
      continue;
    }
    if (!isSettingLine(line)) out.notSettings.push_back(number);
    out.text += line;
    out.text += '\n';
  }
  return out;
}

class QSettingsIniFile : public IniFile {
 public:
  explicit QSettingsIniFile(const std::string& path) : path_(path) {
    QFile file(QString::fromStdString(path));
    QByteArray bytes;
    if (file.exists()) {
      if (!file.open(QIODevice::ReadOnly)) {
        throw StationError("The settings file " + path_ + " cannot be read (" + file.errorString().toStdString() +
                           ").");
      }
      bytes = file.readAll();
    }
    PreparedText prepared = prepare(bytes);
    kept_ = std::move(prepared.kept);

    // QSettings works on a private copy: it saves there, and the station's
    // file gets what it saved with the kept lines put back, in one rename.
    // The copy is a plain file in a folder of its own: a QTemporaryFile
    // keeps its handle open until destroyed, and on Windows QSettings'
    // save cannot replace a file that is open.
    QFile copy(copyPath());
    if (!copyDir_.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(prepared.text) != prepared.text.size()) {
      throw StationError("The settings file " + path_ + " cannot be read: no temporary file could be made (" +
                         (copyDir_.isValid() ? copy.errorString() : copyDir_.errorString()).toStdString() + ").");
    }
    copy.close();
    settings_ = std::make_unique<QSettings>(copyPath(), QSettings::IniFormat);
    (void)settings_->allKeys();
    const bool misread = settings_->status() == QSettings::FormatError;

    findProblems(prepared.notSettings, misread);
  }

  std::optional<std::string> read(const std::string& section, const std::string& key) override {
    const QString k = resolve(section, key);
    if (k.isEmpty()) {
      // A kept line's value, as QSettings would have read it.
      const KeptLine* line = keptLineOf(section, key);
      if (!line) return std::nullopt;
      const QByteArray& b = line->bytes;
      return QString::fromUtf8(b.mid(b.indexOf('=') + 1).trimmed()).toStdString();
    }
    const QVariant v = settings_->value(k);
    if (!v.isValid()) return std::nullopt;
    // An unquoted comma makes QSettings read a list; an INI value is one text.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
  }

  void write(const std::string& section, const std::string& key, const std::string& value) override {
    const auto id = std::make_pair(section, key);
    if (!changes_.count(id)) {
      order_.push_back(id);
      changes_[id].before = read(section, key);
    }
    changes_[id].now = value;

    // A value the station writes replaces whatever bytes the file held.
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (!isLineOf(kept_[i], section, key)) continue;
      const QString placeholder = resolve(section, placeholderKey(i).toStdString());
      if (!placeholder.isEmpty()) settings_->remove(placeholder);
      kept_[i].replaced = true;
    }
    QString k = resolve(section, key);
    if (k.isEmpty()) k = sectionSpelling(section) + QLatin1Char('/') + QString::fromStdString(key);
    settings_->setValue(k, QString::fromStdString(value));
  }

  void flush() override {
    std::vector<std::string> unsaved;
    for (const auto& id : order_) {
      const Change& c = changes_.at(id);
      if (c.before != c.now) unsaved.push_back("[" + id.first + "] " + id.second + "=" + c.now);
    }
    if (unsaved.empty()) return;

    settings_->sync();
    QFile copy(copyPath());
    // A format problem found while reading stays in QSettings' status.
    if (settings_->status() == QSettings::AccessError || !copy.open(QIODevice::ReadOnly)) {
      throw SettingsNotSaved("The settings file " + path_ + " cannot be written (no temporary copy could be made).",
                             unsaved);
    }
    const QByteArray text = withKeptLines(copy.readAll());
    QSaveFile file(QString::fromStdString(path_));
    // A new file is the operator's alone (it may name the plant's server);
    // an existing one keeps the mode it has, as QSaveFile carries it over.
    const bool created = !QFileInfo::exists(QString::fromStdString(path_));
    if (!file.open(QIODevice::WriteOnly) ||
        (created && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) ||
        file.write(text) != text.size() || !file.commit()) {
      throw SettingsNotSaved("The settings file " + path_ + " cannot be written (" +
                                 file.errorString().toStdString() + ").",
                             unsaved);
    }
    for (auto& [id, c] : changes_) c.before = c.now;
  }

  std::vector<SettingsProblem> problems() const override { return problems_; }

 private:
  struct Change {
    std::optional<std::string> before;  // as the file holds it
    std::string now;
  };

  void findProblems(const std::vector<int>& notSettings, bool misread) {
    {
      // The save goes through a temporary file in the same folder.
      QSaveFile probe(QString::fromStdString(path_));
      if (!probe.open(QIODevice::WriteOnly)) {
        problems_.push_back({SettingsProblem::Kind::CannotSave,
                             "The settings file " + path_ + " cannot be written (" +
                                 probe.errorString().toStdString() +
                                 "): changes made in this run cannot be saved there."});
      }
      probe.cancelWriting();
    }
    std::vector<std::string> names;
    for (const KeptLine& line : kept_) {
      if (line.key.isEmpty()) {
        names.push_back("line " + std::to_string(line.lineNumber));
      } else {
        names.push_back("[" + shown(line.section) + "] " + shown(line.key));
      }
    }
    if (!names.empty()) {
      problems_.push_back({SettingsProblem::Kind::LinesNotText,
                           "The settings file " + path_ +
                               " holds lines that are no text (neither UTF-8 nor GBK, or with a NUL byte): " +
                               listed(names) +
                               ". Their values show with replacement characters; the lines are kept in the file "
                               "byte for byte until the station writes their keys."});
    }
    names.clear();
    for (int n : notSettings) names.push_back(std::to_string(n));
    if (!names.empty() || misread) {
      const std::string where =
          names.empty() ? "" : (names.size() == 1 ? " (line " : " (lines ") + listed(names) + ")";
      problems_.push_back({SettingsProblem::Kind::LinesNotSettings,
                           "The settings file " + path_ + " holds lines that are not settings" + where +
                               ". They were ignored and are left out whenever the file is saved."});
    }
  }

  // What QSettings saved, with each kept line back: in its section at its
  // placeholder, before the first section, or after the last one.
  QByteArray withKeptLines(const QByteArray& saved) const {
    std::map<QByteArray, const KeptLine*> byPlaceholder;
    QByteArray top;
    QByteArray end;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const KeptLine& line = kept_[i];
      if (line.replaced) continue;
      switch (line.place) {
        case KeptLine::Place::Top: top += line.bytes + '\n'; break;
        case KeptLine::Place::InSection: byPlaceholder[placeholderKey(i)] = &line; break;
        case KeptLine::Place::NoTextBlock: end += line.bytes + '\n'; break;
      }
    }
    QByteArray out = top;
    const QList<QByteArray> lines = saved.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QByteArray& line = lines[i];
      if (i + 1 == lines.size() && line.isEmpty()) break;
      const auto it = byPlaceholder.find(keyOf(line));
      out += it == byPlaceholder.end() ? line : it->second->bytes;
      out += '\n';
    }
    if (!end.isEmpty()) {
      if (!out.isEmpty() && !out.endsWith("\n\n")) out += '\n';
      out += end;
    }
    return out;
  }

  // Whether a kept line, not yet replaced, holds this key of this section
  // (both found without regard to case).
  static bool isLineOf(const KeptLine& line, const std::string& section, const std::string& key) {
    return !line.replaced && line.place == KeptLine::Place::InSection && !line.key.isEmpty() &&
           line.section.compare(QByteArray::fromStdString(section), Qt::CaseInsensitive) == 0 &&
           line.key.compare(QByteArray::fromStdString(key), Qt::CaseInsensitive) == 0;
  }

  const KeptLine* keptLineOf(const std::string& section, const std::string& key) const {
    for (const KeptLine& line : kept_) {
      if (isLineOf(line, section, key)) return &line;
    }
    return nullptr;
  }

  // The stored spelling of section/key: as given when present, else the
  // first one equal without regard to case (a Windows INI reader ignores
  // case), else empty.
  QString resolve(const std::string& section, const std::string& key) const {
    const QString s = QString::fromStdString(section);
    const QString k = QString::fromStdString(key);
    if (settings_->contains(s + QLatin1Char('/') + k)) return s + QLatin1Char('/') + k;
    QStringList groups;
    const QStringList all = settings_->childGroups();
    if (all.contains(s)) groups << s;
    for (const QString& g : all) {
      if (g != s && g.compare(s, Qt::CaseInsensitive) == 0) groups << g;
    }
    for (const QString& g : groups) {
      settings_->beginGroup(g);
      const QStringList keys = settings_->childKeys();
      settings_->endGroup();
      for (const QString& stored : keys) {
        if (stored.compare(k, Qt::CaseInsensitive) == 0) return g + QLatin1Char('/') + stored;
      }
    }
    return {};
  }

  // The stored spelling of a section, else the one given: a new key joins
  // its section even where the file spells the name in another case, so the
  // file never holds one section under two headers.
  QString sectionSpelling(const std::string& section) const {
    const QString s = QString::fromStdString(section);
    const QStringList all = settings_->childGroups();
    if (all.contains(s)) return s;
    for (const QString& g : all) {
      if (g.compare(s, Qt::CaseInsensitive) == 0) return g;
    }
    return s;
  }

  std::string path_;
  QTemporaryDir copyDir_;
  QString copyPath() const { return copyDir_.filePath(QStringLiteral("copy.ini")); }
  std::unique_ptr<QSettings> settings_;
  std::vector<KeptLine> kept_;
  std::vector<SettingsProblem> problems_;
  std::map<std::pair<std::string, std::string>, Change> changes_;
  std::vector<std::pair<std::string, std::string>> order_;
};

}  // namespace

std::unique_ptr<IniFile> QSettingsIniFactory::open(const std::string& path) {
  if (QFileInfo(QString::fromStdString(path)).isDir()) {
    throw StationError("The settings file " + path + " cannot be read: it is a folder.");
  }
  return std::make_unique<QSettingsIniFile>(path);
}

}  // namespace velmora
