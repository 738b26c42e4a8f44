/*
 * Presents an entry list to Qt's views, one row per path, and swaps the whole list in one reset.
 */
#include "file_list_model.h"

#include <QFile>

namespace tempalor::ui {

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) {
    return {};
  }
  // Decoded only for showing; the bytes stay as they came.
  const std::string entry = entries_.Path(static_cast<std::size_t>(index.row()));
  // fromRawData borrows the bytes without copying, so entry must live until decodeName returns.
  return QFile::decodeName(
      QByteArray::fromRawData(entry.data(), static_cast<qsizetype>(entry.size())));
}

void FileListModel::ReplaceEntries(EntryList entries) {
  // The swap stays inside the reset, so that views drop their indexes into the old rows.
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

}  // namespace tempalor::ui
