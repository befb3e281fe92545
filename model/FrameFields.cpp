/*
 * Turns the fields a page reports into a description that covers each byte of a frame once, and
 * prints fields as text. A FieldList collects fields through add and check, cut to the frame, and
 * done passes them to completeAnnotation, which settles overlaps, fills gaps and sorts. The
 * queries on FrameAnnotation scan the resulting list.
 */
#include "model/FrameFields.h"

#include <algorithm>

namespace velmora {

const FrameField* FrameAnnotation::field(const std::string& name) const {
  for (const FrameField& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool FrameAnnotation::hasBadCheck() const {
  return std::any_of(fields.begin(), fields.end(), [](const FrameField& f) { return f.check == FieldCheck::Bad; });
}

bool FrameAnnotation::hasUnplaced() const {
  return std::any_of(fields.begin(), fields.end(), [](const FrameField& f) { return f.name == kUnplacedField; });
}

void completeAnnotation(FrameAnnotation& a, std::size_t frameSize) {
  std::vector<FrameField> placed;
  // One flag per byte. In a 10-byte frame, fields over [0, 4) and [2, 8) end as [0, 4) and [4, 8),
  // and bytes 8 and 9 share one unplaced field.
  std::vector<bool> taken(frameSize, false);
  // Earlier fields keep their bytes; a later one keeps what is left of its
  // run from its start on.
  for (FrameField& f : a.fields) {
    if (f.start >= frameSize || f.length == 0) continue;
    std::size_t end = std::min(frameSize, f.start + f.length);
    std::size_t begin = f.start;
    while (begin < end && taken[begin]) ++begin;
    // The run stops at the first taken byte even when free bytes follow; those are left to a later
    // field or become unplaced.
    std::size_t stop = begin;
    while (stop < end && !taken[stop]) ++stop;
    if (stop == begin) continue;
    f.start = begin;
    f.length = stop - begin;
    for (std::size_t i = begin; i < stop; ++i) taken[i] = true;
    placed.push_back(std::move(f));
  }
  for (std::size_t i = 0; i < frameSize;) {
    if (taken[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < frameSize && !taken[j]) ++j;
    placed.push_back(FrameField{kUnplacedField, i, j - i, {}, FieldCheck::None, {}});
    i = j;
  }
  // The gap fields were appended behind the placed ones, so byte order is restored here.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const FrameField& x, const FrameField& y) { return x.start < y.start; });
  a.fields = std::move(placed);
  if (!a.accepted && a.why.empty()) a.why = frameSize == 0 ? "空帧" : "不是本页的帧";
}

// The reference points into the vector, so the next add may invalidate it. A field that cannot be
// placed yields a freshly reset scratch field, which the caller can write to without changing the
// description.
FrameField& FieldList::add(const std::string& name, std::size_t start, std::size_t length, std::string value,
                           std::string control) {
  if (start >= frame_.size() || length == 0) {
    scratch_ = FrameField{};
    return scratch_;
  }
  length = std::min(length, frame_.size() - start);
  a_.fields.push_back(FrameField{name, start, length, std::move(value), FieldCheck::None, std::move(control)});
  return a_.fields.back();
}

FrameField& FieldList::check(const std::string& name, std::size_t start, std::size_t length, bool holds,
                             std::string value) {
  FrameField& f = add(name, start, length, std::move(value));
  // Length 0 marks the scratch field: a check past the frame's end records no verdict.
  if (f.length > 0) f.check = holds ? FieldCheck::Ok : FieldCheck::Bad;
  return f;
}

// Moves the description out, so the list is spent after this call.
FrameAnnotation FieldList::done(bool accepted, std::string why) {
  a_.accepted = accepted;
  a_.why = std::move(why);
  completeAnnotation(a_, frame_.size());
  return std::move(a_);
}

std::string fieldBytesText(const Bytes& frame, const FrameField& field) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = field.start; i < field.start + field.length && i < frame.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += digits[frame[i] >> 4];
    text += digits[frame[i] & 0x0F];
  }
  return text;
}

std::string fieldLine(const Bytes& frame, const FrameField& field) {
  std::string line = field.name + "\t" + fieldBytesText(frame, field) + "\t" + field.value;
  if (field.check == FieldCheck::Ok) line += "\tok";
  if (field.check == FieldCheck::Bad) line += "\tbad";
  return line;
}

}  // namespace velmora
