#pragma once
// A frame described field by field, as its page reads it: which bytes are
// the address, the control code, the identifier, the value and the check,
// what the page makes of them, and whether the checks hold. The frame view,
// the trace file and `velmora-cli annotate` all show this one description,
// which each page gives through its page entry (ProtocolPage::annotate).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bytes.h"

namespace velmora {

// The field of the bytes a page cannot place.
inline constexpr const char* kUnplacedField = "未识别";

enum class FieldCheck {
  None,  // a field that is no check
  Ok,    // a check value (sum, CRC, end byte, length) that holds
  Bad,   // one that fails
};

struct FrameField {
  std::string name;
  std::size_t start = 0;   // the first byte's offset in the frame
  std::size_t length = 0;  // bytes; at least 1
  std::string value;       // as the page decodes it (an address in text order, a reading ...)
  FieldCheck check = FieldCheck::None;
  // The control that shows this value on the page when the decoder takes the
  // frame ("edtDs"); empty for a field no control shows.
  std::string control;
};

// Which way the frame went: the page reads requests and answers apart where
// they differ (a Modbus read request and its answer share a function code).
enum class FrameDirection {
  Request,  // the station wrote it
  Answer,   // it came from the line
  Either,   // unknown (a frame from an e-mail): the page decides
};

struct FrameAnnotation {
  // In byte order, covering every byte of the frame exactly once.
  std::vector<FrameField> fields;
  // The page takes the frame: a complete answer its decoder accepts, or a
  // request it could have written. Otherwise why, in the page's words.
  bool accepted = false;
  std::string why;
  // The first field of that name; null when none.
  const FrameField* field(const std::string& name) const;
  // Some check failed.
  bool hasBadCheck() const;
  // Some bytes could not be placed.
  bool hasUnplaced() const;
};

// A page's description of a frame.
using FrameAnnotator = std::function<FrameAnnotation(const Bytes& frame, FrameDirection direction)>;

// Puts the fields in byte order, cuts fields to the frame and to each other
// (an earlier field keeps its bytes), and gives every byte no field covers a
// "未识别" field of its own run. Whether the page takes the frame stays the
// page's word: a decoder may take a frame whose end byte is wrong, and show
// that check as bad all the same.
void completeAnnotation(FrameAnnotation& a, std::size_t frameSize);

// Builds a description field by field, in the order the page reads them.
class FieldList {
 public:
  explicit FieldList(const Bytes& frame) : frame_(frame) {}
  // Adds a field over [start, start + length), cut to the frame; nothing for
  // a field that starts past its end. Returns the field (or a scratch one).
  FrameField& add(const std::string& name, std::size_t start, std::size_t length, std::string value = {},
                  std::string control = {});
  // A check field: ok when holds.
  FrameField& check(const std::string& name, std::size_t start, std::size_t length, bool holds, std::string value);
  // The frame reaches offset at + length.
  bool has(std::size_t at, std::size_t length = 1) const { return at + length <= frame_.size(); }
  const Bytes& frame() const { return frame_; }
  // Finishes: the description with its verdict (see completeAnnotation).
  FrameAnnotation done(bool accepted, std::string why = {});

 private:
  const Bytes& frame_;
  FrameAnnotation a_;
  FrameField scratch_;
};

// The bytes of a field as hex text without the trailing blank ("68 01").
std::string fieldBytesText(const Bytes& frame, const FrameField& field);
// One field as `velmora-cli annotate` prints it: name, bytes, value, and
// "ok"/"bad" for a check, separated by tabs.
std::string fieldLine(const Bytes& frame, const FrameField& field);

}  // namespace velmora
