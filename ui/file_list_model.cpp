#include "file_list_model.h"

#include <QFile>
#include <algorithm>

#include "core/entry_order.h"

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
  const std::string& entry = entries_[static_cast<std::size_t>(index.row())];
  return QFile::decodeName(
      QByteArray::fromRawData(entry.data(), static_cast<qsizetype>(entry.size())));
}

void FileListModel::ReplaceEntries(std::vector<std::string> entries) {
  SortEntries(entries);
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

void FileListModel::AddEntry(std::string entry) {
  const auto at =
      std::upper_bound(entries_.begin(), entries_.end(), entry,
                       [](const std::string& a, const std::string& b) { return EntryLess(a, b); });
  const int row = static_cast<int>(at - entries_.begin());
  beginInsertRows(QModelIndex(), row, row);
  entries_.insert(at, std::move(entry));
  endInsertRows();
}

}  // namespace tempalor::ui
