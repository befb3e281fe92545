#pragma once
// The engineer's view of the line, a sub-view of "通讯监视": every frame in
// a virtual list with filters by page, direction and outcome, pause, clear
// and "保存"; the chosen frame's bytes in hex with each field's bytes
// marked, and its fields as the page describes them. Choosing a field marks
// its bytes.
#include <QWidget>
#include <string>

#include "model/FrameFields.h"

class QComboBox;
class QPushButton;
class QTableView;
class QTableWidget;
class QTextEdit;

namespace velmora {

class TFrmMain;
class CellPictureDelegate;
class FrameTableModel;

class FrameView : public QWidget {
  Q_OBJECT

 public:
  explicit FrameView(TFrmMain& f, QWidget* parent = nullptr);

  FrameTableModel& model() { return *model_; }
  QTableView& table() { return *table_; }
  const CellPictureDelegate& cells() const { return *cells_; }
  QTableWidget& fields() { return *fields_; }
  QTextEdit& hex() { return *hex_; }
  QComboBox& pageFilter() { return *page_; }
  QComboBox& directionFilter() { return *direction_; }
  QComboBox& outcomeFilter() { return *outcome_; }
  QPushButton& pauseButton() { return *pause_; }
  QPushButton& clearButton() { return *clear_; }
  QPushButton& saveButton() { return *save_; }

  // Shows the frame of row (its fields and marked hex); -1 shows none.
  void showRow(int row);
  // Marks field i's bytes in the hex (-1: none).
  void markField(int i);
  // The rows shown, as trace lines, into path; false when it cannot be written.
  bool saveTo(const std::string& path) const;
  // The description of the frame shown.
  const FrameAnnotation& shown() const { return annotation_; }

 private:
  void applyFilter();
  void renderHex();

  TFrmMain& f_;
  FrameTableModel* model_;
  QTableView* table_;
  CellPictureDelegate* cells_;
  QTableWidget* fields_;
  QTextEdit* hex_;
  QComboBox* page_;
  QComboBox* direction_;
  QComboBox* outcome_;
  QPushButton* pause_;
  QPushButton* clear_;
  QPushButton* save_;
  Bytes bytes_;
  FrameAnnotation annotation_;
  int marked_ = -1;
  bool following_ = true;  // the view was at its newest row when rows came
};

}  // namespace velmora
