/*
 * Turns a list of name and text pairs into one JSON object of strings, and parses such an object
 * back. Writing quotes the pairs in list order and keeps duplicate names. Parsing moves one Reader
 * cursor over the text from the opening brace to the end and gives up at the first thing that does
 * not fit, a value that is not a string included.
 */
#include "record/ValueText.h"

#include <cstdio>

namespace velmora {

namespace {

void appendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xE9 would be negative and fall under the 0x20
    // test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;  // UTF-8 passes as it is
        }
    }
  }
  out += '"';
}

// Lead byte first, then six bits in each following byte: 0x9600 becomes E9 98 80.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Keeps a reference to the text, which must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  void blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // On a mismatch only blanks are consumed, so the caller can try another character at the same
  // place.
  bool take(char c) {
    blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Four digits, highest first: "00e9" gives 0xE9.
  bool hex4(unsigned& v) {
    if (i_ + 4 > s_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Appends to out, so the caller passes an empty string. Past the opening quote the characters
  // are read directly, not through take, which keeps blanks inside the text.
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned low = 0;
            if (i_ + 2 > s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
            i_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool atEnd() {
    blanks();
    return i_ == s_.size();
  }

 private:
  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string valuesToJson(const RecordValues& values) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, text] : values) {
    if (!first) out += ',';
    first = false;
    appendQuoted(out, name);
    out += ':';
    appendQuoted(out, text);
  }
  out += '}';
  return out;
}

bool valuesFromJson(const std::string& json, RecordValues& values) {
  values.clear();
  Reader r(json);
  if (!r.take('{')) return false;
  // The empty object ends here, because the loop demands at least one pair. For the same reason a
  // comma before the closing brace fails.
  if (r.take('}')) return r.atEnd();
  do {
    std::string name, text;
    if (!r.string(name) || !r.take(':') || !r.string(text)) return false;
    values.emplace_back(std::move(name), std::move(text));
  } while (r.take(','));
  return r.take('}') && r.atEnd();
}

}  // namespace velmora
