#include "record/RecordFileReader.h"

#include <memory>

#include "record/RecordDatabase.h"

namespace velmora {

RecordFileReader::RecordFileReader(std::string path) : path_(std::move(path)) {}

RecordFileReader::Result RecordFileReader::read(const std::function<void(RecordDatabase&)>& read, Look look) {
  std::unique_ptr<RecordDatabase> db;
  RecordFileIdentity file;
  // The file the path names before and after the open is the one opened;
  // one set aside in between is looked at again.
  for (int tries = 0;; ++tries) {
    file = recordFileIdentity(path_);
    if (!file.exists) return Result::NotOpened;
    if (look == Look::TheFileTaken && taken_ && file != file_) return Result::Changed;
    try {
      db = std::make_unique<RecordDatabase>(path_, RecordDatabase::Mode::ReadOnly);
    } catch (const RecordError&) {
      return Result::NotOpened;
    }
    if (recordFileIdentity(path_) == file) break;
    db.reset();
    if (tries == 2) return Result::NotOpened;
  }
  file_ = file;
  taken_ = true;
  try {
    read(*db);
  } catch (const RecordError&) {
    return Result::Failed;
  }
  return Result::Read;
}

}  // namespace velmora
